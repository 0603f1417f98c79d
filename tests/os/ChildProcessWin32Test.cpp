// Starting programs on Windows, as the host tool starts the module: the
// command line a child's C runtime splits back into the same arguments, the
// environment, captured output, exit codes and ending a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "WindowsPeer.h"
#include "os/files/ExecutablePath.h"

namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
};

class Arguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Arguments, ArriveAsGiven) {
  std::vector<std::string> all = {"args"};
  for (const auto& a : GetParam().args) all.push_back(a);
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Run(child, PeerPath(), all, 30000)) << child.ErrorText();
  std::string expected;
  for (const auto& a : GetParam().args) expected += "[" + a + "]\n";
  std::string seen = child.StdOut();
  seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(child.StatusText(), "0");
}

const ArgsCase kArgs[] = {
    {"plain", {"a", "bc"}},
    {"blanks", {"two words", " lead", "tab\there"}},
    {"empty", {"", "x", ""}},
    {"quotes", {"say \"hi\"", "\"", "a\"b"}},
    {"backslashes", {"C:\\dir\\", "a\\\\b", "\\\"", "end\\\\", "x\\y z\\"}},
    {"json", {"{\"product\":\"QuenUL\",\"language\":\"ko\"}"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Arguments, ::testing::ValuesIn(kArgs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessWin32, EnvironmentChanges) {
  {
    ChildProcess child;
    child.SetEnv("QUEN_TEST_VALUE", "one two=three");
    ASSERT_TRUE(ChildProcess::Run(child, PeerPath(), {"env", "QUEN_TEST_VALUE"}, 30000));
    EXPECT_EQ(child.ExitStatus(), 0);
    EXPECT_EQ(child.StdOut(), "one two=three");
  }
  {
    // Windows names have no case: unsetting "path" removes PATH.
    ChildProcess child;
    child.UnsetEnv("path");
    ASSERT_TRUE(ChildProcess::Run(child, PeerPath(), {"env", "PATH"}, 30000));
    EXPECT_EQ(child.ExitStatus(), 4);
  }
  {
    ChildProcess child;
    ASSERT_TRUE(ChildProcess::Run(child, PeerPath(), {"env", "PATH"}, 30000));
    EXPECT_EQ(child.ExitStatus(), 0);
    EXPECT_FALSE(child.StdOut().empty());
  }
}

struct ExitCase {
  const char* code;
  int status;
  const char* text;
};

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, AreReportedWhole) {
  ChildProcess child;
  ASSERT_TRUE(ChildProcess::Run(child, PeerPath(), {"exit", GetParam().code}, 30000));
  EXPECT_TRUE(child.Exited());
  EXPECT_EQ(child.ExitStatus(), GetParam().status);
  EXPECT_EQ(child.StatusText(), GetParam().text);
  EXPECT_EQ(child.TermSignal(), 0);
  EXPECT_EQ(child.StdErr(), "bye");
}

// The module's failure exit is exit(-1).
const ExitCase kExits[] = {{"0", 0, "0"}, {"3", 3, "3"}, {"255", 255, "255"}, {"-1", -1, "-1"}};

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodes, ::testing::ValuesIn(kExits));

TEST(ChildProcessWin32, WaitIsBoundedAndTerminateEndsTheChild) {
  for (bool ownGroup : {false, true}) {
    ChildProcess child;
    child.SetOwnProcessGroup(ownGroup);
    ASSERT_TRUE(StartPeer(child, {"wait", "QUENDAL_MUTEX_" + UniqueName("never"), "60000"}));
    EXPECT_TRUE(child.Started());
    EXPECT_GT(child.Pid(), 0);
    EXPECT_FALSE(child.Wait(200));
    EXPECT_TRUE(child.IsRunning());
    EXPECT_EQ(child.StatusText(), "running");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(child.Terminate());
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(child.ExitStatus(), ChildProcess::kTerminatedExitCode);
    EXPECT_FALSE(child.Terminate()) << "nothing left to end";
  }
}

TEST(ChildProcessWin32, DiscardedOutputGoesNowhere) {
  ChildProcess child;
  child.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Capture);
  ASSERT_TRUE(child.Start(PeerPath(), {"args", "hidden"}));
  ASSERT_TRUE(child.Wait(30000));
  EXPECT_EQ(child.ExitStatus(), 0);
  EXPECT_EQ(child.StdOut(), "");
  EXPECT_EQ(child.StdErr(), "");
}

TEST(ChildProcessWin32, AMissingProgramDoesNotStart) {
  ChildProcess child;
  EXPECT_FALSE(child.Start("C:\\no\\such\\program.exe", {}));
  EXPECT_FALSE(child.Started());
  EXPECT_FALSE(child.ErrorText().empty());
}

TEST(ExecutablePath, NamesThisProgramWithBackslashFolders) {
  std::string path = ExecutablePath();
  const std::string dir = ExecutableDir();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.find('/'), std::string::npos) << path;
  EXPECT_EQ(path[1], ':') << path;
  ASSERT_EQ(path.compare(0, dir.size(), dir), 0);
  EXPECT_EQ(path[dir.size()], '\\');
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(path.find("os_tests.exe"), std::string::npos) << path;
}

}  // namespace
