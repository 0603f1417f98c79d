// The remembered download folder on Windows: the value DownFolder_hb_Vela
// of HKEY_CURRENT_USER\Software\quendal\QuenDL5, a plain string. Checked
// in the registry itself, by the toolkit's registry class and by reg.exe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wx/log.h>
#include <wx/msw/registry.h>
#include <wx/utils.h>

#include "WindowsTestUtil.h"
#include "os/processes/ChildProcess.h"
#include "os/desktop/RememberedFolder.h"
#include "platform/DownloadFolder.h"

namespace fs = std::filesystem;

namespace {

const wxString kKey = "Software\\quendal\\QuenDL5";

// The key removed before and after each test, so a first run is a first run.
class DownloadFolderRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.Path().empty());
    RemoveKey();
  }
  void TearDown() override { RemoveKey(); }

  static void RemoveKey() {
    wxLogNull quiet;
    wxRegKey key(wxRegKey::HKCU, kKey);
    if (key.Exists()) key.DeleteSelf();
  }
  // The value as the registry holds it: present, of string type, its text.
  static bool Stored(const wxString& name, wxString& value) {
    wxLogNull quiet;
    wxRegKey key(wxRegKey::HKCU, kKey);
    if (!key.Exists() || !key.HasValue(name)) return false;
    if (key.GetValueType(name) != wxRegKey::Type_String) return false;
    return key.QueryValue(name, value, true);
  }
  // What reg.exe prints for the value.
  static wxString RegQuery(const wxString& name) {
    ChildProcess reg;
    const std::string key = "HKCU\\" + kKey.ToStdString();
    if (!ChildProcess::Run(reg, "reg.exe", {"query", key, "/v", name.ToStdString()}, 30000))
      return "reg.exe did not run: " + wxString::FromUTF8(reg.ErrorText());
    return wxString::FromUTF8(reg.StdOut());
  }

  TempFolder m_temp;
};

TEST_F(DownloadFolderRegistry, StoreIsTheKeyOfTheCurrentUser) {
  EXPECT_EQ(RememberedFolder::Location(), "HKEY_CURRENT_USER\\Software\\quendal\\QuenDL5");
}

TEST_F(DownloadFolderRegistry, FirstRunMakesKeyAndEmptyValueAndGivesHome) {
  EXPECT_EQ(ReadDownloadFolder(), wxGetHomeDir());
  wxString value = "not read";
  ASSERT_TRUE(Stored("DownFolder_hb_Vela", value));
  EXPECT_EQ(value, "");
  EXPECT_NE(RegQuery("DownFolder_hb_Vela").find("REG_SZ"), wxString::npos)
      << RegQuery("DownFolder_hb_Vela");
}

TEST_F(DownloadFolderRegistry, WrittenFolderIsAPlainStringReadBack) {
  const fs::path chosen = m_temp.Path() / fs::u8path("\xED\x8C\x8C\xEC\x9D\xBC downloads");
  fs::create_directory(chosen);
  const wxString text(chosen.wstring());
  ASSERT_TRUE(WriteDownloadFolder(text));
  wxString value;
  ASSERT_TRUE(Stored("DownFolder_hb_Vela", value));
  EXPECT_EQ(value, text);
  EXPECT_EQ(ReadDownloadFolder(), text);
  wxString other;
  EXPECT_FALSE(Stored("DownFolder_hb", other)) << "only the suffixed value";
  const wxString shown = RegQuery("DownFolder_hb_Vela");
  EXPECT_NE(shown.find("DownFolder_hb_Vela"), wxString::npos) << shown;
  EXPECT_NE(shown.find("REG_SZ"), wxString::npos) << shown;
}

TEST_F(DownloadFolderRegistry, DeletedFolderGivesHomeAndKeepsTheOldText) {
  const fs::path chosen = m_temp.Path() / "gone";
  fs::create_directory(chosen);
  ASSERT_TRUE(WriteDownloadFolder(wxString(chosen.wstring())));
  fs::remove(chosen);
  EXPECT_EQ(ReadDownloadFolder(), wxGetHomeDir());
  wxString value;
  ASSERT_TRUE(Stored("DownFolder_hb_Vela", value));
  EXPECT_EQ(value, wxString(chosen.wstring()));
}

// Texts are stored as they are: nothing expanded, nothing quoted.
TEST_F(DownloadFolderRegistry, TextsSurviveAsWritten) {
  const char* const texts[] = {
      " leading and trailing spaces ",
      "%USERPROFILE%\\not\\expanded",
      "\"quoted\" and # hash ; semicolon = equals",
      "\xED\x95\x9C\xEA\xB8\x80 \xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C",
  };
  for (const char* text : texts) {
    const wxString value = wxString::FromUTF8(text);
    ASSERT_TRUE(RememberedFolder::Write("DownFolder_hb_Vela", value)) << text;
    wxString stored, read;
    ASSERT_TRUE(Stored("DownFolder_hb_Vela", stored)) << text;
    EXPECT_EQ(stored, value) << text;
    ASSERT_TRUE(RememberedFolder::Read("DownFolder_hb_Vela", read)) << text;
    EXPECT_EQ(read, value) << text;
  }
}

TEST_F(DownloadFolderRegistry, EditionsKeepSeparateValues) {
  const fs::path a = m_temp.Path() / "a", b = m_temp.Path() / "b";
  fs::create_directory(a);
  fs::create_directory(b);
  ASSERT_TRUE(WriteDownloadFolder(wxString(a.wstring()), true));
  ASSERT_TRUE(WriteDownloadFolder(wxString(b.wstring()), false));
  EXPECT_EQ(ReadDownloadFolder(true), wxString(a.wstring()));
  EXPECT_EQ(ReadDownloadFolder(false), wxString(b.wstring()));
}

TEST_F(DownloadFolderRegistry, MissingValueIsNotRead) {
  wxString value = "untouched";
  EXPECT_FALSE(RememberedFolder::Read("DownFolder_hb_Vela", value));
  EXPECT_TRUE(value.empty());
}

}  // namespace
