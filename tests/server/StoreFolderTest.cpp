#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "StoreFolder.h"
#include "Switches.h"

namespace {

TEST(StoreFolder, SplitFolder) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {"", true, {}},
      {"/", true, {}},
      {"/a/b", true, {"a", "b"}},
      {"a\\b\\", true, {"a", "b"}},
      {"C:\\up\\2024", true, {"C:", "up", "2024"}},
      {"./a//./b", true, {"a", "b"}},
      {"..", false, {}},
      {"a/../../etc", false, {}},
      {"a\\..\\b", false, {}},
      {"a/..b", true, {"a", "..b"}},
      {std::string("a\nb"), false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(StoreFolder::SplitFolder(c.text, &parts), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(parts, c.parts) << c.text;
    }
  }
}

TEST(StoreFolder, CleanName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"C:\\Users\\kim\\report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..", ""},
      {"a/.", ""},
      {"dir/", ""},
      {"<code>0000<code>", "_code_0000_code_"},
      {"tab\there", "tab_here"},
      {"\xbe\xc8\xb3\xe7.txt", "\xbe\xc8\xb3\xe7.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(StoreFolder::CleanName(c.first), c.second) << c.first;
}

TEST(StoreFolder, NeverLeavesItsFolder) {
  char tmpl[] = "/tmp/quen-store-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = tmpl;
  std::string root = base + "/root";
  std::string outside = base + "/outside";
  StoreFolder store;
  std::string error;
  ASSERT_TRUE(store.Open(root, &error)) << error;
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  std::ofstream(outside + "/secret") << "secret";
  std::ofstream(root + "/plain.txt") << "plain";
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), (root + "/secret").c_str()), 0);

  EXPECT_TRUE(store.OpenRead("plain.txt"));
  EXPECT_TRUE(store.OpenRead("/plain.txt"));
  for (const char* bad : {"link/secret", "secret", "../outside/secret", "", "link"}) {
    EXPECT_FALSE(store.OpenRead(bad)) << bad;
  }
  EXPECT_FALSE(store.OpenDir({"link"}, true));
  EXPECT_FALSE(store.OpenDir({"link", "deeper"}, true));
  UniqueFd made = store.OpenDir({"new", "deeper"}, true);
  EXPECT_TRUE(made);
  EXPECT_EQ(::access((root + "/new/deeper").c_str(), F_OK), 0);
  EXPECT_NE(::access((outside + "/deeper").c_str(), F_OK), 0);
  std::system(("rm -rf '" + base + "'").c_str());
}

TEST(Switches, ApplyAndPathPrefix) {
  struct Case {
    std::string path;
    bool ok;
    std::string rest;
    std::string described;
  };
  const std::vector<Case> cases = {
      {"/files/a.bin", true, "/files/a.bin", ""},
      {"/~close_after=100/files/a.bin", true, "/files/a.bin", "close_after=100"},
      {"/~no-range/~chunked/~chunk_size=7/files/x", true, "/files/x", "no_range chunked chunk_size=7"},
      {"/~refuse/upload", true, "/upload", "refuse=0"},
      {"/~refuse=2097152/~no_code/upload", true, "/upload", "refuse=2097152 omit=code"},
      {"/~omit=file_name:file_path/upload", true, "/upload", "omit=file_name omit=file_path"},
      {"/~refuse-once=65536:0/upload", true, "/upload", "refuse_once=0:65536"},
      {"/~refuse_once/upload", false, "", ""},
      {"/~refuse_once=0:x/upload", false, "", ""},
      {"/~refuse_once=0::5/upload", false, "", ""},
      {"/~status=503/~delay_ms=10/~times=2/~skip=1/x", true, "/x", "status=503 delay_ms=10 times=2 skip=1"},
      {"/~code=9999/~drop/~offset=5/upload", true, "/upload", "drop offset=5 code=9999"},
      {"/~", false, "", ""},
      {"/~bogus/x", false, "", ""},
      {"/~status=99/x", false, "", ""},
      {"/~close_after=-1/x", false, "", ""},
      {"/~chunk_size=0/x", false, "", ""},
      {"/~chunk-delay-ms=20/~chunk_size=4096/gen/9", true, "/gen/9", "chunk_size=4096 chunk_delay_ms=20"},
      {"/~chunk_delay_ms=60001/x", false, "", ""},
      {"/~drop=yes/x", false, "", ""},
      {"/a/~drop/x", true, "/a/~drop/x", ""},
  };
  for (const auto& c : cases) {
    Switches sw;
    std::string prefix, rest, error;
    bool ok = TakePathSwitches(c.path, &sw, &prefix, &rest, &error);
    EXPECT_EQ(ok, c.ok) << c.path << " " << error;
    if (!ok) continue;
    EXPECT_EQ(rest, c.rest) << c.path;
    EXPECT_EQ(sw.Describe(), c.described) << c.path;
  }
}

}  // namespace
