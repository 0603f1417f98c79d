// One file, many spellings: the canonical path settles the ones that differ
// only in form, the identity every path of one existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/files/FileIdentity.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

TEST(FileIdentity, CanonicalPathResolvesTheFormByName) {
  const std::string here = fs::current_path().string();
  const struct {
    const char* path;
    std::string canonical;
  } cases[] = {
      {"/a/b", "/a/b"},
      {"/a/./b", "/a/b"},
      {"/a//b/", "/a/b"},
      {"/a/x/../b", "/a/b"},
      {"/a/b/..", "/a"},
      {"/../a", "/a"},  // the root's parent is the root
      {"/", "/"},
      {"//", "/"},
      {"/A/B.bin", "/A/B.bin"},  // POSIX file systems keep letter case apart
      {"rel/x", here + "/rel/x"},
      {"./x", here + "/x"},
      {"x/../../y", fs::path(here).parent_path().string() + "/y"},
      {"/\xED\x95\x9C/./\xEA\xB8\x80", "/\xED\x95\x9C/\xEA\xB8\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(U(FileIdentity::CanonicalPath(W(c.path))), c.canonical) << c.path;
}

TEST(FileIdentity, EveryPathOfOneFileHasItsIdentity) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const fs::path root = dir.Path();
  fs::create_directories(root / "sub");
  Write(root / "a.bin", "a");
  Write(root / "b.bin", "b");
  fs::create_symlink("a.bin", root / "link.bin");
  fs::create_hard_link(root / "a.bin", root / "hard.bin");
  FileIdentity a;
  ASSERT_TRUE(FileIdentity::Of(W((root / "a.bin").string()), a));
  for (const char* same : {"a.bin", "./a.bin", "sub/../a.bin", "link.bin", "hard.bin"}) {
    FileIdentity other;
    ASSERT_TRUE(FileIdentity::Of(W((root / same).string()), other)) << same;
    EXPECT_TRUE(other == a) << same;
  }
  FileIdentity b;
  ASSERT_TRUE(FileIdentity::Of(W((root / "b.bin").string()), b));
  EXPECT_TRUE(b != a);
  EXPECT_TRUE(a < b || b < a);
  // A file put in place of another under its name is another file.
  fs::rename(root / "b.bin", root / "a.bin");
  FileIdentity replaced;
  ASSERT_TRUE(FileIdentity::Of(W((root / "a.bin").string()), replaced));
  EXPECT_TRUE(replaced == b);
  EXPECT_TRUE(replaced != a);
  FileIdentity none;
  EXPECT_FALSE(FileIdentity::Of(W((root / "missing.bin").string()), none));
  EXPECT_FALSE(FileIdentity::Of(wxString(), none));
}
