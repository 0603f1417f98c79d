// The real module driven by its visible texts, as a user (or an assistive
// tool) would: quen-host finds buttons and labels over AT-SPI and presses
// them with the pointer. Runs inside tools/quen-host/a11y-session.sh.
#include <gtest/gtest.h>

#include "SystemHost.h"

namespace {

struct LabelCase {
  const char* name;
  std::vector<std::string> args;      // quen-host options and steps
  std::string hostStatus;             // quen-host's own exit
  std::vector<std::string> expected;  // output lines, in order (regexes)
  std::vector<std::string> rejected;  // lines that must not appear
};

class LabelsTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelsTest, HostSeesTheDescribedOutcome) {
  const LabelCase& c = GetParam();
  const HostResult r = RunHost(c.args);
  EXPECT_EQ(r.status, c.hostStatus) << r.out << r.err;
  const std::string why = MatchLines(r.out, c.expected);
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
  for (const auto& p : c.rejected) {
    const std::string bad = RejectLine(r.out, p);
    EXPECT_TRUE(bad.empty()) << bad;
  }
}

const LabelCase kCases[] = {
    // A harmless button first: the module must still run afterwards; then
    // the window's own Close, answered with Quit when a close dialog asks.
    {"UploadSelectAllThenCloseAndQuit",
     {"--product", "QuenUL", "--lang", "en", "launch-args", "wait-status", "wait-enabled", "Select All", "press",
      "Select All", "expect-status", "ULPModuleFrame Running", "wait-label", "Current File", "press", "Close",
      "press-if", "Quit", "wait-exit", "read", "status"},
     "0",
     {"status=ULPModuleFrame Running", "enabled=Select All", "pressed=Select All", "pressed-window=QuenUL\\+",
      "label=Current File.*", "pressed=Close", "pressed-window=QuenUL\\+", "pressed=(Quit.*|none)", "exit=0",
      "channel\\.527571=ULPModuleFrame NOT Running"},
     {}},
    // The same in Korean: the labels come from the Korean catalog.
    {"UploadKoreanLabels",
     {"--product", "QuenUL", "--lang", "ko", "launch-args", "wait-status", "press", "전체선택", "expect-status",
      "ULPModuleFrame Running", "wait-label", "현재파일", "press", "닫기", "press-if", "전송종료", "wait-exit"},
     "0",
     {"pressed=전체선택", "pressed-window=QuenUL\\+", "label=현재파일.*", "pressed=닫기",
      "pressed=(전송종료.*|none)", "exit=0"},
     {}},
    // A wake byte with no chunk behind it: while the module waits for the
    // chunk its window still answers (labels read, a button pressed), and
    // the chunk written afterwards is still taken.
    {"WindowAnswersWhileAJobWaitsForItsChunk",
     {"--product", "QuenUL", "--lang", "en", "launch-args", "wait-status", "connect", "write", "length", "5",
      "byte", "0xAA", "wait-label", "Current File", "press", "Select All", "write", "job",
      "later", "wait-channel", "job", "", "press", "Close", "press-if", "Quit", "wait-exit"},
     "0",
     {"sent-bytes=0xAA", "label=Current File.*", "pressed=Select All", "pressed=Close", "exit=0"},
     {}},
    // Only windows whose title starts so are searched; the module runs on
    // until closed the usual way.
    {"DownloadPressInItsWindow",
     {"--product", "QuenDL", "--lang", "en", "launch-args", "wait-status", "press-in", "QuenDL", "Select All",
      "expect-status", "DLPModuleFrame Running", "close", "wait-exit"},
     "0",
     {"status=DLPModuleFrame Running", "pressed=Select All", "pressed-window=QuenDL\\+", "exit=0"},
     {}},
    // Texts that are not there fail the step (within a limit that still lets
    // a loaded machine start the module), and a module that was never pressed
    // is still running when cleaned up.
    {"MissingLabelsFail",
     {"--product", "QuenUL", "--lang", "en", "--timeout", "10000", "launch-args", "wait-status", "press",
      "No Such Button"},
     "1",
     {"status=ULPModuleFrame Running", "error=no showing push button \"No Such Button\"", "cleanup-exit=.*"},
     {"pressed=.*"}},
    {"PressInOtherWindowTitleFails",
     {"--product", "QuenUL", "--lang", "en", "--timeout", "10000", "launch-args", "wait-status", "press-in",
      "Alert", "Select All"},
     "1",
     {"error=no showing push button \"Select All\" in a window titled \"Alert...\""},
     {"pressed=.*"}},
    {"LabelNotShownFails",
     {"--product", "QuenUL", "--lang", "en", "--timeout", "10000", "launch-args", "wait-status", "expect-label",
      "Failed"},
     "1",
     {"error=no showing label containing \"Failed\""},
     {"label=.*"}},
};

INSTANTIATE_TEST_SUITE_P(Labels, LabelsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

}  // namespace
