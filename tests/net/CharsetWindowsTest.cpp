// Character-set names on Windows: "EUC-KR" through the system's code page
// 949, "Default" through the ANSI code page.
#include <gtest/gtest.h>

#include <string>

#include "net/Charset.h"

namespace {

TEST(CharsetWindows, EucKrConvertsAsCodePage949) {
  const auto conv = Charset::ForName("EUC-KR");
  struct Case {
    const wchar_t* text;
    std::string bytes;
  };
  // U+B620 lies outside EUC-KR proper: only the 949 superset has it.
  for (const Case& c : {Case{L"\uD55C\uAE00", "\xC7\xD1\xB1\xDB"}, Case{L"\uB620", "\x8C\x63"},
                        Case{L"abc", "abc"}}) {
    bool ok = false;
    EXPECT_EQ(Charset::ToBytes(wxString(c.text), *conv, &ok), c.bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Charset::FromBytes(c.bytes, *conv), wxString(c.text));
  }
}

TEST(CharsetWindows, DefaultIsTheAnsiCodePage) {
  // Every ANSI code page keeps ASCII, and none holds both a Hangul syllable
  // and a Thai letter; the conversion must refuse rather than guess.
  const auto conv = Charset::ForName("Default");
  bool ok = false;
  EXPECT_EQ(Charset::ToBytes("plain ASCII", *conv, &ok), "plain ASCII");
  EXPECT_TRUE(ok);
  Charset::ToBytes(wxString(L"\uD55C\u0E01"), *conv, &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
