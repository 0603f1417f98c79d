// The host tool's pieces that do not need the module: output escaping, the
// command line, labels and held ports. The host's side of the link itself
// is tested in tests/hostlink.
#include <gtest/gtest.h>

#include "AccessibleDriver.h"
#include "HostScript.h"
#include "HostSession.h"
#include "PortHolder.h"

#include <wx/init.h>

namespace {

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
