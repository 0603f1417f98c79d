#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "OsTestUtil.h"
#include "os/shared/EndpointFolder.h"

namespace {

struct DirCase {
  const char* name;
  // Prepares what lies at `path` inside a fresh temp folder; false skips.
  std::function<bool(const std::string& path, const std::string& temp)> setup;
  bool accepted;
};

class PrivateDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(PrivateDir, AcceptsOnlyOurOwnClosedFolder) {
  const DirCase& c = GetParam();
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string path = temp.Path() + "/run";
  if (!c.setup(path, temp.Path())) GTEST_SKIP() << "cannot prepare this case here";
  EXPECT_EQ(PreparePrivateFolder(path), c.accepted);
  if (c.accepted) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

bool MakeDir(const std::string& path, mode_t mode) {
  return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0;
}

const DirCase kDirs[] = {
    {"missing_is_created", [](const std::string&, const std::string&) { return true; }, true},
    {"existing_private", [](const std::string& p, const std::string&) { return MakeDir(p, 0700); },
     true},
    {"open_to_group", [](const std::string& p, const std::string&) { return MakeDir(p, 0750); },
     false},
    {"open_to_others", [](const std::string& p, const std::string&) { return MakeDir(p, 0705); },
     false},
    {"world_writable", [](const std::string& p, const std::string&) { return MakeDir(p, 01777); },
     false},
    {"symlink_to_private",
     [](const std::string& p, const std::string& t) {
       return MakeDir(t + "/real", 0700) && symlink((t + "/real").c_str(), p.c_str()) == 0;
     },
     false},
    {"dangling_symlink",
     [](const std::string& p, const std::string& t) {
       return symlink((t + "/nowhere").c_str(), p.c_str()) == 0;
     },
     false},
    {"regular_file",
     [](const std::string& p, const std::string&) { return bool(std::ofstream(p) << "x"); },
     false},
    {"other_owner",
     [](const std::string& p, const std::string&) {
       // Only root can give a folder away; elsewhere the case is skipped.
       return MakeDir(p, 0700) && chown(p.c_str(), 65534, 65534) == 0;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrivateDir, ::testing::ValuesIn(kDirs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateDir, NeedsAPathAndAParent) {
  TempDir temp;
  EXPECT_FALSE(PreparePrivateFolder(""));
  EXPECT_FALSE(PreparePrivateFolder(temp.Path() + "/missing/run"));
}

TEST(EndpointFolder, TakesXdgRuntimeDirAsItIs) {
  TempDir temp;
  ScopedEnv xdg("XDG_RUNTIME_DIR", temp.Path().c_str());
  std::string folder;
  EXPECT_TRUE(FindEndpointFolder(folder));
  EXPECT_EQ(folder, temp.Path());
}

struct FallbackCase {
  const char* name;
  const char* xdg;  // nullptr: unset
};

class EndpointFolderFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(EndpointFolderFallback, UsesPrivateTmpFolder) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", GetParam().xdg);
  const std::string expected = "/tmp/quendal-" + std::to_string(getuid());
  std::string dir = "not set";
  // Refused only when someone else has taken the name.
  if (!FindEndpointFolder(dir)) {
    EXPECT_TRUE(dir.empty());
    EXPECT_FALSE(PreparePrivateFolder(expected));
    return;
  }
  EXPECT_EQ(dir, expected);
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

const FallbackCase kFallbacks[] = {{"unset", nullptr}, {"empty", ""}};

INSTANTIATE_TEST_SUITE_P(Cases, EndpointFolderFallback, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
