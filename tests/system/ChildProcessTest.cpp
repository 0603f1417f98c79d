// ChildProcess against real programs: exit statuses, signals, output,
// environment, the time limit and process groups.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>

#include "os/processes/ChildProcess.h"

namespace {

TEST(ChildProcess, ReportsHowTheChildEnded) {
  struct Case {
    std::string script;
    std::string status;
    std::string out;
    std::string err;
  } cases[] = {
      {"exit 0", "0", "", ""},
      {"exit 3", "3", "", ""},
      {"exit 255", "255", "", ""},
      {"echo out; echo err >&2; exit 1", "1", "out\n", "err\n"},
      {"kill -TERM $$", "signal 15", "", ""},
      {"kill -KILL $$", "signal 9", "", ""},
      {"printf 'a\\000b'", "0", std::string("a\0b", 3), ""},
  };
  for (const auto& c : cases) {
    ChildProcess child;
    ASSERT_TRUE(ChildProcess::Run(child, "sh", {"-c", c.script}, 60000)) << c.script;
    EXPECT_TRUE(child.Ended());
    EXPECT_EQ(child.StatusText(), c.status) << c.script;
    EXPECT_EQ(child.StdOut(), c.out) << c.script;
    EXPECT_EQ(child.StdErr(), c.err) << c.script;
  }
}

TEST(ChildProcess, LargeOutputIsReadWhileWaiting) {
  ChildProcess child;
  // Far more than a pipe holds: the child would block if nobody read.
  ASSERT_TRUE(ChildProcess::Run(child, "sh", {"-c", "head -c 1000000 /dev/zero"}, 60000));
  EXPECT_EQ(child.StatusText(), "0");
  EXPECT_EQ(child.StdOut().size(), 1000000u);
}

TEST(ChildProcess, EnvironmentChangesReachTheChild) {
  ChildProcess child;
  child.SetEnv("QUEN_CHILD_NEW", "new value");
  const char* path = std::getenv("PATH");
  const std::string longer = std::string(path ? path : "") + ":/quen-extra";
  child.SetEnv("PATH", longer);
  child.UnsetEnv("HOME");
  ASSERT_TRUE(ChildProcess::Run(child, "sh", {"-c", "echo \"$QUEN_CHILD_NEW|$PATH|${HOME-unset}\""}, 60000));
  EXPECT_EQ(child.StdOut(), "new value|" + longer + "|unset\n");
}

TEST(ChildProcess, ArgumentsArriveUnchanged) {
  ChildProcess child;
  const std::vector<std::string> args = {"-c", "printf '[%s]' \"$@\"", "sh", "two words", "", "\"quoted\"", "$HOME",
                                         "한글"};
  ASSERT_TRUE(ChildProcess::Run(child, "sh", args, 60000));
  EXPECT_EQ(child.StdOut(), "[two words][][\"quoted\"][$HOME][한글]");
}

TEST(ChildProcess, MissingProgramIsReported) {
  for (const char* program : {"/nonexistent/quen-program", "quen-no-such-program-anywhere"}) {
    ChildProcess child;
    EXPECT_FALSE(child.Start(program, {}));
    EXPECT_FALSE(child.Started());
    EXPECT_NE(child.ErrorText().find(program), std::string::npos) << child.ErrorText();
    EXPECT_FALSE(child.Wait(0));
  }
}

TEST(ChildProcess, TimeLimitThenKill) {
  ChildProcess child;
  child.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Discard);
  ASSERT_TRUE(child.Start("sleep", {"1000"}));
  EXPECT_TRUE(child.IsRunning());
  EXPECT_FALSE(child.Wait(20));  // a child that runs on is not ended
  EXPECT_EQ(child.StatusText(), "running");
  EXPECT_TRUE(child.Terminate());
  EXPECT_TRUE(child.Wait(-1));
  EXPECT_EQ(child.StatusText(), "signal 15");
  EXPECT_FALSE(child.Kill());  // nothing left to signal
}

bool ProcessGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A grandchild keeping the output pipe open does not hold up the wait, and
// killing a child that leads its own group ends the grandchild too.
TEST(ChildProcess, GrandchildrenNeitherBlockNorSurvive) {
  std::string grandchild;
  {
    ChildProcess child;
    child.SetOwnProcessGroup(true);
    child.SetOutput(ChildProcess::Output::Capture, ChildProcess::Output::Capture);
    ASSERT_TRUE(child.Start("sh", {"-c", "sleep 1000 & echo $!; wait"}));
    // The first line is the grandchild's pid.
    while (child.StdOut().find('\n') == std::string::npos) ASSERT_TRUE(child.IsRunning());
    grandchild = child.StdOut().substr(0, child.StdOut().find('\n'));
    EXPECT_FALSE(ProcessGone(grandchild));
    EXPECT_TRUE(child.Kill());
    EXPECT_TRUE(child.Wait(-1));
    EXPECT_EQ(child.StatusText(), "signal 9");
  }
  // Once killed it is gone, or a zombie until its new parent reaps it.
  bool gone = false;
  for (int i = 0; i < 5000 && !gone; ++i) {
    gone = ProcessGone(grandchild);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(gone) << "pid " << grandchild << " still alive";

  // The child ends at once while its grandchild keeps the pipe: the wait
  // returns with the output anyway.
  ChildProcess early;
  ASSERT_TRUE(ChildProcess::Run(early, "sh", {"-c", "sleep 1000 & echo $!"}, 60000));
  EXPECT_EQ(early.StatusText(), "0");
  ASSERT_FALSE(early.StdOut().empty());
  ChildProcess killer;
  ASSERT_TRUE(ChildProcess::Run(killer, "kill", {early.StdOut().substr(0, early.StdOut().find('\n'))}, 60000));
  EXPECT_EQ(killer.StatusText(), "0");
}

}  // namespace
