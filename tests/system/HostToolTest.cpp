// The host tool's pieces that do not need the module: chunking, texts in the
// blocks, output escaping and the command line.
#include <gtest/gtest.h>

#include "AccessibleDriver.h"
#include "HostChannels.h"
#include "HostScript.h"
#include "HostSession.h"
#include "WakeConnection.h"

#include <wx/init.h>

namespace {

TEST(HostToolChunks, SplitsAsTheHostMust) {
  const std::u16string pair = u"\U0001F600";  // one character, two units
  struct Case {
    const char* name;
    std::u16string job;
    std::size_t chunk;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"sixty thousand", std::u16string(60000, u'a'), 25599, {25599, 25599, 8802}},
      {"exact multiple", std::u16string(51198, u'a'), 25599, {25599, 25599}},
      {"shorter than a chunk", u"abc", 25599, {3}},
      {"pair kept whole", u"a" + pair + u"b", 2, {1, 2, 1}},
      {"pair at the very end", u"ab" + pair, 3, {2, 2}},
      {"chunk of one unit cannot hold a pair", pair, 1, {1, 1}},
      {"never the text Complete", u"Complete", 25599, {7, 1}},
      {"Complete as a middle chunk", u"abcdefghCompleteX", 8, {8, 7, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(HostSession::SplitChunks(c.job, c.chunk), c.sizes) << c.name;
}

TEST(HostToolTexts, Utf8AndUtf16RoundTrip) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"QuenUL Running", u"QuenUL Running"},
      {"알림", u"\uC54C\uB9BC"},
      {"a😀b", u"a\U0001F600b"},
      {"é\n\t", u"\u00E9\n\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostChannels::FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(HostChannels::ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // Whatever a block holds can be shown; broken input never stops the host.
  EXPECT_EQ(HostChannels::ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(HostChannels::ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(HostChannels::FromUtf8("\xFFok\xC3"), u"\uFFFDok\uFFFD");
  EXPECT_EQ(HostChannels::FromUtf8("\xED\xA0\x80"), u"\uFFFD");  // an encoded surrogate
}

TEST(HostToolTexts, OutputLinesStayOneLine) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ULPModuleFrame Running", "ULPModuleFrame Running"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"back\\slash", "back\\\\slash"},
      {std::string("\x01\x7F", 2), "\\x01\\x7F"},
      {"알림", "알림"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostSession::Escape(c.in), c.out);
}

TEST(HostToolCommandLine, ParsesOptionsAndSteps) {
  HostScript s;
  std::string error;
  bool help = false;
  ASSERT_TRUE(s.Parse({"--product", "QuenDL", "--lang", "ko", "--no-version", "--chunk", "100", "launch",
                       "wait-status", "5000", "byte", "0xAA", "85", "0x5", "launch-argv", "3", "a", "b", "c",
                       "wait-exit", "announce", "-1", "job-text", "x"},
                      error, help))
      << error;
  EXPECT_FALSE(help);
  EXPECT_EQ(s.product, "QuenDL");
  EXPECT_EQ(s.language, "ko");
  EXPECT_FALSE(s.version.has_value());
  EXPECT_EQ(s.chunk, 100);
  EXPECT_TRUE(s.UsesParamsLaunch());
  ASSERT_EQ(s.steps.size(), 7u);
  EXPECT_EQ(s.steps[1].args, std::vector<std::string>({"5000"}));
  EXPECT_EQ(s.steps[2].args, std::vector<std::string>({"0xAA", "85", "0x5"}));
  EXPECT_EQ(s.steps[3].args, std::vector<std::string>({"3", "a", "b", "c"}));
  EXPECT_TRUE(s.steps[4].args.empty());
  EXPECT_EQ(s.steps[5].args, std::vector<std::string>({"-1"}));
}

TEST(HostToolCommandLine, StepsByLabel) {
  HostScript s;
  std::string error;
  bool help = false;
  ASSERT_TRUE(s.Parse({"launch", "press", "Select All", "press-in", "Alert", "Quit", "press-if", "Quit", "check",
                       "This Option applies to all files.", "select", "Ask", "expect-label", "Current",
                       "wait-label", "Failed", "wait-enabled", "전체선택"},
                      error, help))
      << error;
  ASSERT_EQ(s.steps.size(), 9u);
  EXPECT_EQ(s.steps[2].args, std::vector<std::string>({"Alert", "Quit"}));
  EXPECT_EQ(s.steps[8].args, std::vector<std::string>({"전체선택"}));
  EXPECT_TRUE(s.UsesAccessibility());
  HostScript plain;
  ASSERT_TRUE(plain.Parse({"launch", "close"}, error, help));
  EXPECT_FALSE(plain.UsesAccessibility());  // the module keeps the test's GTK_A11Y
}

// How a control's accessible name is matched against the wanted label.
TEST(HostToolLabels, MatchLikeAUserReadsThem) {
  using Kind = AccessibleDriver::Kind;
  struct Case {
    Kind kind;
    const char* name;    // as AT-SPI gives it
    const char* wanted;  // as the script says it
    bool match;
  } cases[] = {
      {Kind::PushButton, "Quit", "Quit", true},
      {Kind::PushButton, "_Quit", "Quit", true},        // a mnemonic left in the name
      {Kind::PushButton, "Quit", "_Quit", true},        // or given in the script
      {Kind::PushButton, "Save__As", "Save_As", true},  // a doubled underscore is a real one
      {Kind::PushButton, "Quit", "quit", false},        // case counts
      {Kind::PushButton, "Quit now", "Quit", false},    // whole label only
      {Kind::PushButton, "Minimize to Tray", "Minimize", false},
      {Kind::PushButton, "Retry(10)", "Retry", true},   // the error dialog's countdown
      {Kind::PushButton, "Retry(1)", "Retry", true},
      {Kind::PushButton, "Retry()", "Retry", false},
      {Kind::PushButton, "Retry(x1)", "Retry", false},
      {Kind::PushButton, "Quit(Q)", "Quit", true},      // the mnemonic written out
      {Kind::PushButton, "Minimize to Tray(T)", "Minimize to Tray", true},
      {Kind::PushButton, "Quit(QQ)", "Quit", false},
      {Kind::PushButton, "Quit (Q)", "Quit", false},
      {Kind::PushButton, "Quit(Q)", "Quit(Q)", true},
      {Kind::CheckBox, "Apply(A)", "Apply", true},
      {Kind::PushButton, "전체선택", "전체선택", true},
      {Kind::PushButton, "전체선택", "전체", false},
      {Kind::RadioButton, "Overwrite", "Overwrite", true},
      {Kind::Label, "Current File    : a.txt", "Current File", true},  // labels: contained
      {Kind::Label, "진행률 : 50%", "50%", true},
      {Kind::Label, "Progress", "Failed", false},
      {Kind::Label, "anything", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AccessibleDriver::NameMatches(c.kind, c.name, c.wanted), c.match) << c.name << " / " << c.wanted;
  EXPECT_EQ(AccessibleDriver::WithoutMnemonic("_Yes"), "Yes");
  EXPECT_EQ(AccessibleDriver::WithoutMnemonic("a__b_c"), "a_bc");
  EXPECT_EQ(AccessibleDriver::WithoutMnemonic("end_"), "end");
}

TEST(HostToolCommandLine, RefusesMistakes) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--chunk", "0", "launch"},
      {"--timeout", "soon", "launch"},
      {"--channels", "sideways", "launch"},
      {"--bogus", "launch"},
      {"jump"},
      {"byte"},
      {"byte", "0x100"},
      {"byte", "256"},
      {"launch-argv", "2", "QuenUL"},
      {"launch-argv", "x"},
      {"chunk", "0"},
      {"job-gen", "many"},
      {"click", "x", "1", "y"},
      {"write", "job"},
      {"press"},
      {"press", ""},
      {"press-in", "Alert"},
      {"wait-label", ""},
  };
  for (const auto& args : bad) {
    HostScript s;
    std::string error;
    bool help = false;
    EXPECT_FALSE(s.Parse(args, error, help)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
  HostScript s;
  std::string error;
  bool help = false;
  EXPECT_TRUE(s.Parse({"--help"}, error, help));
  EXPECT_TRUE(help);
}

// The real blocks and semaphore under their fixed names (hence the test's
// lock): sizes, capacity, texts as UTF-16LE with a NUL, clean removal.
TEST(HostToolChannels, CreatesWritesReadsAndUnlinks) {
  for (Product p : {Product::Upload, Product::Download}) {
    HostChannels ch(p);
    ASSERT_TRUE(ch.Create()) << ch.Error();
    EXPECT_EQ(ch.Capacity(ch.Job()), 25599u);
    EXPECT_EQ(ch.Capacity(ch.Port()), 4u);
    EXPECT_EQ(ch.Capacity(ch.JobLength()), 15u);
    EXPECT_EQ(ch.Status(), p == Product::Upload ? 527571 : 627571);
    EXPECT_EQ(ch.Params(), 527570);
    EXPECT_EQ(ch.Version(), 527574);
    EXPECT_EQ(ch.Resolve("length"), p == Product::Upload ? 527575 : 627575);
    EXPECT_EQ(ch.Resolve("627573"), p == Product::Upload ? 0 : 627573);

    EXPECT_TRUE(ch.WriteUtf8(ch.Port(), "5002"));
    EXPECT_FALSE(ch.WriteUtf8(ch.Port(), "50020"));  // over capacity: refused, not cut
    EXPECT_EQ(ch.ReadUtf8(ch.Port()), "5002");
    EXPECT_TRUE(ch.WriteUtf8(ch.Job(), "긴 텍스트 long text"));
    EXPECT_TRUE(ch.WriteUtf8(ch.Job(), "ab"));  // shorter text over a longer one
    EXPECT_EQ(ch.Read(ch.Job()), u"ab");
    EXPECT_TRUE(ch.Write(ch.Job(), std::u16string(25599, u'z')));
    EXPECT_EQ(ch.Read(ch.Job()).size(), 25599u);

    // Another opener sees the same text; a second Create clears it.
    {
      HostChannels other(p);
      ASSERT_TRUE(other.Create());
      EXPECT_EQ(ch.ReadUtf8(ch.Port()), "");
    }
    EXPECT_FALSE(ch.WaitStatus(0));
    ch.Unlink();
    EXPECT_EQ(ch.ReadUtf8(ch.Status()), "");  // no block any more: reads empty
  }
}

// A held port is really held: a second listener, the module's included,
// cannot take it; released, it is free again. (A port outside the module's
// range, so that no running module interferes.)
TEST(HostToolPorts, HeldPortsAreRefusedToOthers) {
  wxInitializer wx;
  ASSERT_TRUE(wx.IsOk());
  PortHolder first, second;
  ASSERT_TRUE(first.Hold(5198));
  EXPECT_FALSE(second.Hold(5198));
  first.ReleaseAll();
  EXPECT_TRUE(second.Hold(5198));
}

}  // namespace
