// What the module asks the system about a path before it acts on it: is it
// a folder the file manager may show, does it lead to another machine,
// where does a link lead, how much room is left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "OsTestUtil.h"
#include "os/desktop/FileManager.h"
#include "os/files/FreeSpace.h"
#include "os/files/LinkTarget.h"
#include "os/files/NetworkPath.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// Anything but a folder would be run or opened by its program: a script
// that leaves a mark, a document, a missing path are never handed over.
TEST(PathChecks, FileManagerShowsOnlyFolders) {
  TempDir temp;
  const std::string script = temp.Path() + "/run-me.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch " << temp.Path() << "/ran\n";
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  for (const std::string& path : {script, temp.Path() + "/missing", std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(FileManager::ShowFolder(W(path)));
  }
  EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/ran"));
}

TEST(PathChecks, NetworkPathsByNameAndLocalOnes) {
  TempDir temp;
  struct Case {
    std::string path;
    bool network;
  } cases[] = {
      {"//server/share/a.txt", true},
      {"\\\\server\\share\\a.txt", true},
      {"\\\\?\\UNC\\server\\share\\a.txt", true},
      {"/\\server\\share", true},
      {temp.Path() + "/a.txt", false},
      {temp.Path() + "/not/yet/there.txt", false},
      {"/tmp", false},
      {"relative/a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NetworkPath::IsNetwork(W(c.path)), c.network);
  }
}

TEST(PathChecks, LinksLeadToTheirTargetAndRoomIsKnown) {
  TempDir temp;
  const std::string real = temp.Path() + "/real";
  std::filesystem::create_directories(real);
  std::ofstream(real + "/a.txt") << "x";
  std::filesystem::create_symlink(real + "/a.txt", temp.Path() + "/file-link");
  std::filesystem::create_symlink(real, temp.Path() + "/folder-link");
  const std::string resolved = std::filesystem::canonical(real).string();
  EXPECT_EQ(LinkTarget::Of(W(temp.Path() + "/file-link")), W(resolved + "/a.txt"));
  EXPECT_EQ(LinkTarget::Of(W(temp.Path() + "/folder-link/a.txt")), W(resolved + "/a.txt"));
  EXPECT_EQ(LinkTarget::Of(W(temp.Path() + "/missing")), W(temp.Path() + "/missing"));
  EXPECT_GT(FreeSpace::Of(W(temp.Path())), 0);
  EXPECT_EQ(FreeSpace::Of(W(temp.Path() + "/missing")), -1);
}

}  // namespace
