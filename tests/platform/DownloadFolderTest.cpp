#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <wx/fileconf.h>

#include "PlatformTestUtil.h"
#include "platform/DownloadFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private HOME and config folder per test.
class DownloadFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    fs::create_directory(Home());
  }
  std::string Home() const { return m_temp.Path() + "/home"; }
  std::string Config() const { return m_temp.Path() + "/xdg"; }
  std::string File() const { return Config() + "/quendal/QuenDL5.conf"; }
  // What the settings file holds for an entry, read the way the module reads it.
  bool Stored(const wxString& name, wxString& value) const {
    wxFileConfig config(wxEmptyString, wxEmptyString, wxString::FromUTF8(File()), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
    config.SetExpandEnvVars(false);
    return config.Read("/" + name, &value);
  }

  TempDir m_temp;
  ScopedEnv m_home{"HOME", Home().c_str()};
  ScopedEnv m_xdg{"XDG_CONFIG_HOME", Config().c_str()};
};

TEST_F(DownloadFolder, ValueNameCarriesTheEditionSuffix) {
  EXPECT_EQ(DownloadFolderValueName(true), "DownFolder_hb_Vela");
  EXPECT_EQ(DownloadFolderValueName(false), "DownFolder_hb");
}

TEST_F(DownloadFolder, FirstRunStoresAnEmptyValueAndGivesHome) {
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(Home()));
  wxString value = "not read";
  ASSERT_TRUE(Stored("DownFolder_hb_Vela", value)) << ReadFile(File());
  EXPECT_EQ(value, "");
  struct stat st {};
  ASSERT_EQ(stat((Config() + "/quendal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DownloadFolder, WrittenFolderIsReadBack) {
  const std::string chosen = m_temp.Path() + "/downloads";
  fs::create_directory(chosen);
  EXPECT_FALSE(fs::exists(Config())) << "nothing is made before the first use";
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(chosen)));
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(chosen));
  // Only the suffixed entry was written.
  wxString other;
  EXPECT_FALSE(Stored("DownFolder_hb", other));
}

TEST_F(DownloadFolder, DeletedFolderGivesHomeAndKeepsTheOldText) {
  const std::string chosen = m_temp.Path() + "/gone";
  fs::create_directory(chosen);
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(chosen)));
  fs::remove(chosen);
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(Home()));
  wxString value;
  ASSERT_TRUE(Stored("DownFolder_hb_Vela", value));
  EXPECT_EQ(value, wxString::FromUTF8(chosen));
}

TEST_F(DownloadFolder, AFileIsNotAFolder) {
  const std::string file = m_temp.Path() + "/plain.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(file)));
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(Home()));
}

TEST_F(DownloadFolder, TextsTheFileFormatTreatsSpeciallySurviveAsWritten) {
  const char* const texts[] = {
      " leading and trailing spaces ",
      "C:\\Users\\kim\\Downloads",
      "\"quoted\" and # hash ; semicolon = equals",
      "$HOME/not/expanded",
      "\xED\x95\x9C\xEA\xB8\x80 \xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C",  // Korean
  };
  for (const char* text : texts) {
    const wxString value = wxString::FromUTF8(text);
    ASSERT_TRUE(WriteDownloadFolder(value)) << text;
    wxString stored;
    ASSERT_TRUE(Stored("DownFolder_hb_Vela", stored)) << text;
    EXPECT_EQ(stored, value) << text;
  }
  // Stored as UTF-8 text.
  EXPECT_NE(ReadFile(File()).find(texts[4]), std::string::npos) << ReadFile(File());
}

TEST_F(DownloadFolder, EditionsKeepSeparateEntries) {
  const std::string a = m_temp.Path() + "/a", b = m_temp.Path() + "/b";
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(a), true));
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(b), false));
  EXPECT_EQ(ReadDownloadFolder(true), wxString::FromUTF8(a));
  EXPECT_EQ(ReadDownloadFolder(false), wxString::FromUTF8(b));
}

TEST_F(DownloadFolder, WithoutXdgTheFileIsUnderHomeConfig) {
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  const std::string chosen = m_temp.Path() + "/dl";
  fs::create_directory(chosen);
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(chosen)));
  EXPECT_TRUE(fs::is_regular_file(Home() + "/.config/quendal/QuenDL5.conf"));
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(chosen));
}

TEST_F(DownloadFolder, UnwritableConfigFolderFailsQuietly) {
  // A file where the config folder should be: nothing can be created.
  std::ofstream(Config()) << "in the way";
  EXPECT_FALSE(WriteDownloadFolder("/tmp"));
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(Home()));
}

TEST_F(DownloadFolder, ExistingNonAsciiFolderIsReadBack) {
  const std::string chosen = m_temp.Path() + "/\xED\x8C\x8C\xEC\x9D\xBC";
  fs::create_directory(chosen);
  ASSERT_TRUE(WriteDownloadFolder(wxString::FromUTF8(chosen)));
  EXPECT_EQ(ReadDownloadFolder(), wxString::FromUTF8(chosen));
}

}  // namespace
