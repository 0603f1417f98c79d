// The real quen-host program without a module: usage mistakes, failing
// steps, its output lines, and that it leaves no names behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <sstream>

#include "HostTurn.h"
#include "os/processes/ChildProcess.h"

#include <wx/init.h>

namespace {

// The blocks have fixed names: the test takes the hosts' turn itself, so no
// other quen-host of this user runs between its steps, and runs quen-host
// with --no-lock inside it.
class HostCommand : public ::testing::Test {
protected:
  // The wx initializer is checked first, then the hosts' turn is taken before any quen-host runs,
  // so every run in a test happens while this fixture holds the turn; QUEN_HOST must name the
  // program or every test stops here.
  void SetUp() override {
    ASSERT_TRUE(m_wx.IsOk());
    ASSERT_TRUE(m_turn.Take(300000)) << m_turn.Error();
    const char* host = std::getenv("QUEN_HOST");
    ASSERT_NE(host, nullptr) << "QUEN_HOST names the quen-host program";
    m_host = host;
  }
  // Prepends --no-lock because the fixture already holds the turn; args is taken by value, so the
  // caller's vector keeps its own order, and a false result means the child could not be run at
  // all.
  bool Run(ChildProcess& run, std::vector<std::string> args) {
    args.insert(args.begin(), "--no-lock");
    return ChildProcess::Run(run, m_host, args, 60000);
  }
  wxInitializer m_wx;
  HostTurn m_turn;
  std::string m_host;
};

// Status is compared as text with ChildProcess::StatusText, and lines must match stdout exactly
// once launched= lines are dropped.
struct CommandCase {
  const char* name;
  std::vector<std::string> args;
  std::string status;               // quen-host's exit status
  std::vector<std::string> lines;   // exact stdout lines, in order
};

// Usage mistakes expect status 2 and no stdout; a failing step expects 1 and one error= line, e.g.
// the failing expectation case never prints the later read status, so only its error line appears.
const CommandCase kCases[] = {
    {"no steps", {}, "2", {}},
    {"unknown step", {"fly"}, "2", {}},
    {"texts in and out, escaped",
     {"write", "job", "a\nb\\c\td", "read", "job", "write", "status", "알림", "read", "527571", "expect", "status",
      "알림"},
     "0",
     {"channel.527572=a\\nb\\\\c\\td", "channel.527571=알림"}},
    {"download numbers", {"--product", "QuenDL", "write", "port", "5001", "read", "port", "read", "params"}, "0",
     {"channel.627573=5001", "channel.527570="}},
    {"version and generated parameters before the first step",
     {"--module", "/bin/true", "--product", "Quen\"DL", "--lang", "ko", "--version", "9.9", "read", "version", "read",
      "params", "launch-argv", "0", "wait-exit"},
     "0",
     {"channel.527574=9.9", "channel.527570={\"product\":\"Quen\\\\\"DL\",\"language\":\"ko\",\"objectLabel\":\"medium\"}", "exit=0"}},
    {"exact parameter text and no version",
     {"--params", "{oops", "--no-version", "read", "params", "read", "version"},
     "0",
     {"channel.527570={oops", "channel.527574="}},
    {"text over a block's capacity is refused",
     {"write", "port", "50000"},
     "1",
     {"error=the text does not fit block port"}},
    {"no port to connect to", {"connect"}, "1", {"error=the port block holds no port: \"\""}},
    {"a failing expectation stops the script",
     {"write", "status", "x", "expect-status", "y", "read", "status"},
     "1",
     {"error=channel 527571 holds \"x\", not \"y\""}},
    {"unknown channel", {"read", "527599"}, "1", {"error=unknown channel 527599"}},
    {"empty job", {"job-text", ""}, "1", {"error=a job needs at least one character"}},
    {"nothing to wait for", {"wait-exit"}, "1", {"error=no module to wait for"}},
    {"missing module program",
     {"--module", "/nonexistent/quenmodule", "launch"},
     "1",
     {"error=cannot start the module: /nonexistent/quenmodule: No such file or directory"}},
    {"status without a module", {"wait-status", "0"}, "0", {"signalled=no", "status="}},
    {"press without a module", {"press", "Quit"}, "1", {"error=no module runs"}},
};

// All cases run one after another inside the single turn taken in SetUp, each with a fresh
// ChildProcess, so names left by one case would fail the next case's cleanup check.
TEST_F(HostCommand, RunsStepsAndReports) {
  for (const auto& c : kCases) {
    ChildProcess run;
    ASSERT_TRUE(Run(run, c.args)) << c.name;
    EXPECT_EQ(run.StatusText(), c.status) << c.name << "\n" << run.StdOut() << run.StdErr();
    std::vector<std::string> lines;
    std::istringstream out(run.StdOut());
    // getline splits on newlines, so the final newline after the last line adds no empty entry to
    // compare.
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // The listed lines are all there is, apart from launched= lines.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("launched=", 0) == 0; }),
                lines.end());
    EXPECT_EQ(lines, c.lines) << c.name;
    // A usage mistake must also point to quen-host --help on stderr.
    if (c.status == "2") {
      EXPECT_NE(run.StdErr().find("quen-host --help"), std::string::npos) << c.name;
    }
    // Every name of both tables is gone again.
    for (const char* name : {"527570", "527571", "527572", "527573", "527574", "527575", "627571", "627573",
                             "sem.QUENDAL_MUTEX_527571", "sem.QUENDAL_MUTEX_627571"})
      EXPECT_FALSE(std::filesystem::exists(std::string("/dev/shm/") + name)) << c.name << ": " << name;
  }
}

// Checks that --keep leaves both the block and its semaphore in /dev/shm after the program ends.
TEST_F(HostCommand, KeepLeavesTheNamesForInspection) {
  ChildProcess keep;
  ASSERT_TRUE(Run(keep, {"--keep", "write", "status", "kept"}));
  EXPECT_EQ(keep.StatusText(), "0");
  EXPECT_TRUE(std::filesystem::exists("/dev/shm/527571"));
  EXPECT_TRUE(std::filesystem::exists("/dev/shm/sem.QUENDAL_MUTEX_527571"));
  // A later run starts from cleared blocks and removes them.
  ChildProcess next;
  ASSERT_TRUE(Run(next, {"read", "status"}));
  // The kept text "kept" must not show up: the next run clears the block before reading it, then
  // removes it.
  EXPECT_EQ(next.StdOut(), "channel.527571=\n");
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/527571"));
}

// Steps by label turn accessibility on for the module quen-host starts, and
// only then; without a D-Bus session they fail at once with a hint.
TEST_F(HostCommand, StepsByLabelMakeTheModuleAccessible) {
  const std::string probe = "echo \"a11y=${GTK_A11Y-unset} bridge=${NO_AT_BRIDGE-unset}\"; sleep 30";
  struct Case {
    std::vector<std::string> steps;
    std::string status;
    std::string seen;   // what the stand-in module printed
    std::string error;  // quen-host's error line, if any
  } cases[] = {
      {{"sleep", "1000", "press", "Quit"}, "1", "a11y=atspi bridge=unset",
       "error=no D-Bus session for the accessibility bus: run under tools/quen-host/a11y-session.sh"},
      {{"sleep", "1000"}, "0", "a11y=none bridge=1", ""},
  };
  for (const auto& c : cases) {
    ChildProcess run;
    // The environment starts with accessibility off; the first case expects GTK_A11Y=atspi and no
    // NO_AT_BRIDGE because a press step is present, the second expects both left as given.
    run.SetEnv("GTK_A11Y", "none");
    run.SetEnv("NO_AT_BRIDGE", "1");
    // Without a session address the press step has no D-Bus session and must fail with the hint
    // line.
    run.UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
    // The 2 after launch-argv matches the two words that follow, -c and the probe, given to
    // /bin/sh.
    std::vector<std::string> args = {"--module", "/bin/sh", "launch-argv", "2", "-c", probe};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    ASSERT_TRUE(Run(run, args));
    EXPECT_EQ(run.StatusText(), c.status) << run.StdOut() << run.StdErr();
    // The probe's echo is looked for in quen-host's stderr, not stdout.
    EXPECT_NE(run.StdErr().find(c.seen), std::string::npos) << run.StdErr();
    if (!c.error.empty()) {
      EXPECT_NE(run.StdOut().find(c.error + "\n"), std::string::npos) << run.StdOut();
    }
  }
}

// Each word below must appear in the --help text, so a new step or option is expected to be added
// here too.
TEST_F(HostCommand, HelpDescribesEveryStep) {
  ChildProcess help;
  ASSERT_TRUE(Run(help, {"--help"}));
  EXPECT_EQ(help.StatusText(), "0");
  for (const char* word : {"launch-argv", "wait-status", "expect-port", "wait-channel", "expect-old-closed", "expect-closed", "use-old",
                           "hold-port", "release-ports", "announce", "wakes", "job-gen", "byte", "wait-top",
                           "answer-box", "click", "close", "term", "wait-exit", "expect-exit", "screenshot",
                           "--no-lock", "--timing", "--title", "Exit status", "press LABEL", "press-in",
                           "press-if", "check LABEL", "select LABEL", "expect-label", "wait-label", "wait-enabled",
                           "a11y-session.sh"})
    EXPECT_NE(help.StdOut().find(word), std::string::npos) << word;
}

}  // namespace
