// The remembered-folder store on Linux: where its file lives, the private
// folders made on the first write, values read back as written.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "OsTestUtil.h"
#include "os/desktop/RememberedFolder.h"

namespace {

struct PathCase {
  const char* name;
  bool setXdg;      // XDG_CONFIG_HOME = TEMP/xdg
  bool emptyXdg;    // XDG_CONFIG_HOME set but empty
  const char* file; // expected, below TEMP
};

class RememberedFolderPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RememberedFolderPath, LivesInTheConfigFolder) {
  const PathCase& c = GetParam();
  TempDir temp;
  const std::string home = temp.Path() + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  const std::string xdgPath = temp.Path() + "/xdg";
  ScopedEnv homeEnv("HOME", home.c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", c.setXdg ? xdgPath.c_str() : (c.emptyXdg ? "" : nullptr));

  const std::string expected = temp.Path() + c.file;
  EXPECT_EQ(RememberedFolder::Location(), wxString::FromUTF8(expected));

  // Nothing is made by a read; the first write makes the folder, private,
  // and the file, closed to others.
  const std::string folder = expected.substr(0, expected.rfind('/'));
  wxString value = "untouched";
  EXPECT_FALSE(RememberedFolder::Read("DownFolder_hb_Vela", value));
  EXPECT_TRUE(value.empty());
  struct stat st {};
  EXPECT_NE(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(RememberedFolder::Write("DownFolder_hb_Vela", "/srv/a"));
  EXPECT_TRUE(RememberedFolder::Write("DownFolder_hb_Vela", "/srv/b"));
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_TRUE(RememberedFolder::Read("DownFolder_hb_Vela", value));
  EXPECT_EQ(value, "/srv/b");
}

const PathCase kPaths[] = {
    {"xdg_config_home", true, false, "/xdg/quendal/QuenDL5.conf"},
    {"home_config", false, false, "/home/.config/quendal/QuenDL5.conf"},
    {"empty_xdg_means_unset", false, true, "/home/.config/quendal/QuenDL5.conf"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RememberedFolderPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RememberedFolderPath, WithoutHomeUsesThePasswordEntry) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  const passwd* pw = getpwuid(getuid());
  if (!pw) GTEST_SKIP() << "no password entry for this user";
  EXPECT_EQ(RememberedFolder::Location(),
            wxString::FromUTF8(std::string(pw->pw_dir) + "/.config/quendal/QuenDL5.conf"));
}

TEST(RememberedFolderPath, FailsWhereNoFolderCanBeMade) {
  TempDir temp;
  const std::string blocker = temp.Path() + "/file";
  ASSERT_TRUE(bool(std::ofstream(blocker) << "x"));
  ScopedEnv xdg("XDG_CONFIG_HOME", blocker.c_str());
  EXPECT_FALSE(RememberedFolder::Write("DownFolder_hb_Vela", "/srv"));
  wxString value;
  EXPECT_FALSE(RememberedFolder::Read("DownFolder_hb_Vela", value));
}

}  // namespace
