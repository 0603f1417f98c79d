#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "hostlink/StringCatalog.h"

namespace {

// Every test gets a fresh process catalog and leaves none behind.
class CatalogTest : public ::testing::Test {
protected:
  void SetUp() override { catalog = StringCatalog::Get(); }
  void TearDown() override { delete catalog; }
  void Register(const char* language, const std::string& text) {
    catalog->Register(language, text.data(), text.size());
  }
  StringCatalog* catalog = nullptr;
};

std::size_t CountLines(const char* text, std::size_t length) {
  std::size_t lines = 0;
  for (std::size_t i = 0; i + 1 < length; ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
  return lines;
}

// The module's 70 lines and the browser bridge's 14.
constexpr std::size_t kCatalogLines = 70 + 14 + 6;

TEST(BuiltInCatalogs, CrLfLinesEachWithTheCheckMessageTwice) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t length;
  } cases[] = {{"ko", KoreanCatalogText(), KoreanCatalogLength()},
               {"en", EnglishCatalogText(), EnglishCatalogLength()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::strlen(c.text), c.length);
    EXPECT_EQ(CountLines(c.text, c.length), kCatalogLines);
    // No bare LF or CR: every break is CR LF.
    std::size_t lf = 0, cr = 0;
    for (std::size_t i = 0; i < c.length; ++i) {
      lf += c.text[i] == '\n';
      cr += c.text[i] == '\r';
    }
    EXPECT_EQ(lf, kCatalogLines);
    EXPECT_EQ(cr, kCatalogLines);
    const std::string all(c.text, c.length);
    std::size_t checks = 0;
    for (std::size_t at = all.find("\r\nID_VELA_STR_CLOSE_DLG_CHECK_MSG\t"); at != std::string::npos;
         at = all.find("\r\nID_VELA_STR_CLOSE_DLG_CHECK_MSG\t", at + 1))
      ++checks;
    EXPECT_EQ(checks, 2u);
    // The line feed of multi-line texts is stored as backslash-n.
    EXPECT_NE(all.find("ID_VELA_SENDINGFILE_DELETE_ERRMSG\t"), std::string::npos);
    EXPECT_NE(all.find("\\n"), std::string::npos);
  }
}

TEST_F(CatalogTest, BuiltInTextsByLanguage) {
  RegisterBuiltInCatalogs(*catalog);
  struct Case {
    const char* language;
    const char* key;
    const char* utf8;
  } cases[] = {
      {"en", "ID_VELA_STR_ALERT", "Alert"},
      {"ko", "ID_VELA_STR_ALERT", "알림"},
      {"en", "ID_VELA_STR_CURRENT_FILE", "Current File    : "},
      {"ko", "ID_VELA_STR_CURRENT_FILE", "현재파일 : "},
      {"en", "ID_VELA_STR_PROGRESS", "Progress        : "},
      {"en", "ID_VELA_STR_TRANSFER_RATE", "Transfer Rate : "},
      {"en", "ID_VELA_STR_UP_ICON", "▲"},
      {"ko", "ID_VELA_STR_DOWN_ICON", "▼"},
      {"en", "ID_VELA_STR_CLOSE_DLG_CHECK_MSG", "This Option applies to all files."},
      {"ko", "ID_VELA_STR_CLOSE_DLG_CHECK_MSG", "모든 파일에 이 옵션을 적용합니다."},
      {"en", "ID_VELA_STR_EXIST_DLG_MSG4", " ."},
      {"ko", "ID_VELA_STR_EXIST_DLG_MSG1", "폴더에 이미 '"},
      {"en", "ID_VELA_ERRDLG_RETRY", "Retry(%d)"},
      {"en", "ID_VELA_SENDINGFILE_DELETE_ERRMSG", "Files are begin downloaded\nAre you sure?"},
      {"ko", "ID_VELA_ERRDLG_MSG",
       "네트워크 연결에 장애가 발생하였습니다.\n다시 연결하기 위해 대기중 입니다."},
      {"en", "ID_VELA_STR_HB_VERSION_ERROR", "HB Module Version Error"},
      {"ko", "ID_VELA_STR_VELA_VERSION_ERROR", "Vela Module의 버전이 잘못 되었습니다."},
      {"ko", "ID_VELA_STR_PRODUCT_UL", "QuenUL+"},
      {"en", "ID_VELA_STR_TRAY_EXIT", "Exit"},
      {"en", "NO_SUCH_KEY", ""},
      {"ko", "NO_SUCH_KEY", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.key);
    ASSERT_TRUE(catalog->SetLanguage(c.language));
    EXPECT_EQ(catalog->GetText(c.key), wxString::FromUTF8(c.utf8));
  }
}

TEST_F(CatalogTest, EveryKeyHasATextInBothLanguages) {
  RegisterBuiltInCatalogs(*catalog);
  const std::string en(EnglishCatalogText(), EnglishCatalogLength());
  std::size_t keys = 0;
  for (std::size_t pos = 0; pos < en.size();) {
    const std::size_t tab = en.find('\t', pos);
    const std::size_t end = en.find("\r\n", pos);
    ASSERT_NE(tab, std::string::npos);
    ASSERT_LT(tab, end);
    const wxString key = wxString::FromUTF8(en.substr(pos, tab - pos));
    for (const char* language : {"en", "ko"}) {
      catalog->SetLanguage(language);
      EXPECT_FALSE(catalog->GetText(key).empty()) << language << " " << key;
    }
    // Either language can be read whichever is current (the bridge answers
    // in both at once).
    catalog->SetLanguage("en");
    EXPECT_EQ(catalog->GetTextIn("ko", key), [&] {
      catalog->SetLanguage("ko");
      return catalog->GetText(key);
    }()) << key;
    ++keys;
    pos = end + 2;
  }
  EXPECT_EQ(keys, kCatalogLines);
}

TEST_F(CatalogTest, FirstRegisteredLanguageIsCurrentAndUnknownOnesAreRefused) {
  EXPECT_EQ(catalog->GetLanguage(), "");
  EXPECT_FALSE(catalog->SetLanguage("en"));  // not registered yet
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), "");
  RegisterBuiltInCatalogs(*catalog);
  EXPECT_EQ(catalog->GetLanguage(), "ko");
  for (const char* language : {"de", "fr", "", "EN", "en "}) {
    SCOPED_TRACE(language);
    EXPECT_FALSE(catalog->SetLanguage(language));
    EXPECT_EQ(catalog->GetLanguage(), "ko");
    EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), wxString::FromUTF8("알림"));
  }
  EXPECT_TRUE(catalog->SetLanguage("en"));
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), "Alert");
}

TEST_F(CatalogTest, ReRegisteringKeepsTextsAndTheCurrentLanguage) {
  RegisterBuiltInCatalogs(*catalog);
  catalog->SetLanguage("en");
  RegisterBuiltInCatalogs(*catalog);
  EXPECT_EQ(catalog->GetLanguage(), "en");
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), "Alert");
  // A further registration adds and replaces, and keeps every other entry.
  Register("en", "ID_VELA_STR_ALERT\tWarning\nEXTRA_KEY\tmore");
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), "Warning");
  EXPECT_EQ(catalog->GetText("EXTRA_KEY"), "more");
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_START"), "Start");
  catalog->SetLanguage("ko");
  EXPECT_EQ(catalog->GetText("EXTRA_KEY"), "");
}

TEST_F(CatalogTest, LineAndEntryRules) {
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    const char* expected;
  } cases[] = {
      {"lf only", "A\tone\nB\ttwo", "B", "two"},
      {"cr only", "A\tone\rB\ttwo", "B", "two"},
      {"runs of breaks", "\r\n\r\n\nA\tone\r\r\n\n\rB\ttwo\r\n", "A", "one"},
      {"last line without break", "A\tone\r\nB\tlast", "B", "last"},
      {"first tab splits", "K\tx\ty\tz", "K", "x\ty\tz"},
      {"no tab: line is key and text", "LONELY", "LONELY", "LONELY"},
      {"empty text", "K\t", "K", ""},
      {"blanks kept", "K\t  padded  ", "K", "  padded  "},
      {"backslash-n becomes line feed", "K\tone\\ntwo\\n", "K", "one\ntwo\n"},
      {"64-bit placeholder", "K\t%I64 of %I64", "K", "%I64d of %I64d"},
      {"placeholder written in full gains a d", "K\t%I64d", "K", "%I64dd"},
      {"line feed first, then placeholder", "K\t\\n%I64\\n", "K", "\n%I64d\n"},
      {"last line of a key wins", "K\tfirst\r\nK\tsecond\r\nK\tthird", "K", "third"},
      {"key with blanks is kept as is", " K \tv", " K ", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete catalog;
    catalog = StringCatalog::Get();
    Register("xx", c.text);
    EXPECT_EQ(catalog->GetLanguage(), "xx");
    EXPECT_EQ(catalog->GetText(c.key), wxString::FromUTF8(c.expected));
  }
}

TEST_F(CatalogTest, ExactlyTheGivenBytesAreRead) {
  const std::string text = "A\tone\r\nB\ttwo";
  catalog->Register("xx", text.data(), 8);  // "A\tone\r\nB"
  EXPECT_EQ(catalog->GetText("A"), "one");
  EXPECT_EQ(catalog->GetText("B"), "B");
}

TEST_F(CatalogTest, DeletedInstanceIsReplacedByAFreshOne) {
  RegisterBuiltInCatalogs(*catalog);
  delete catalog;
  catalog = StringCatalog::Get();
  EXPECT_EQ(catalog->GetLanguage(), "");
  EXPECT_EQ(catalog->GetText("ID_VELA_STR_ALERT"), "");
}

}  // namespace
