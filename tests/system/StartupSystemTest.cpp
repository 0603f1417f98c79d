// Start-up of the real module as a host sees it: launch forms, language,
// version handshake, product choice, argument count and the single instance.
#include <gtest/gtest.h>

#include "SystemHost.h"

namespace {

struct StartupCase {
  const char* name;
  std::vector<std::string> args;      // quen-host options and steps
  std::vector<std::string> expected;  // output lines, in order (regexes)
  std::vector<std::string> rejected;  // lines that must not appear
};

const char* kBox = "^(Alert|알림)$";

// A started window is closed with its Close button; its end leaves the
// "NOT Running" text and port 0 for the host, and the process exits with 0.
std::vector<std::string> Ended(const std::string& cls) {
  return {"exit=0", "channel\\.\\d+=" + cls + " NOT Running", "channel\\.\\d+=0"};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kCloseSteps = {"close", "wait-exit", "read", "status", "read", "port"};

std::vector<std::string> Steps(std::vector<std::string> a) { return Join(std::move(a), kCloseSteps); }

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, HostSeesTheDescribedOutcome) {
  const StartupCase& c = GetParam();
  const HostResult r = RunHost(c.args);
  EXPECT_EQ(r.status, "0") << r.out << r.err;
  const std::string why = MatchLines(r.out, c.expected);
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
  for (const auto& p : c.rejected) {
    const std::string bad = RejectLine(r.out, p);
    EXPECT_TRUE(bad.empty()) << bad;
  }
}

const StartupCase kCases[] = {
    {"UploadWithTwoArguments",
     Steps({"--product", "QuenUL", "--lang", "en", "launch-args", "wait-status", "window", "^QuenUL\\+$"}),
     Join({"signalled=yes", "status=ULPModuleFrame Running", "port=50\\d\\d", "window=QuenUL\\+"},
          Ended("ULPModuleFrame")),
     {}},
    {"UploadWithParamsBlock",
     Steps({"--product", "QuenUL", "--lang", "en", "launch", "wait-status", "read", "params"}),
     Join({"signalled=yes", "status=ULPModuleFrame Running", "port=50\\d\\d",
           "channel\\.527570=\\{\"product\":\"QuenUL\",\"language\":\"en\",\"objectLabel\":\"medium\"\\}"},
          Ended("ULPModuleFrame")),
     {}},
    {"DownloadWithParamsBlock",
     Steps({"--product", "QuenDL", "--lang", "en", "launch", "wait-status", "window", "^QuenDL\\+$"}),
     Join({"signalled=yes", "status=DLPModuleFrame Running", "port=50\\d\\d", "window=QuenDL\\+"},
          Ended("DLPModuleFrame")),
     {}},
    // With two arguments the parameter block is not read, whatever it holds.
    {"DownloadArgumentsWinOverParamsBlock",
     Steps({"--product", "QuenDL", "--lang", "ko", "--params", "{\"product\":\"QuenUL\",\"language\":\"en\"}",
            "launch-args", "wait-status"}),
     Join({"signalled=yes", "status=DLPModuleFrame Running", "port=50\\d\\d"}, Ended("DLPModuleFrame")),
     {}},
    {"ParamsBlockWithToleratedJson",
     Steps({"--channels", "upload", "--params", "{ // host\n \"product\": \"QuenUL\", \"language\": \"en\", \"debug\": TRUE",
            "launch", "wait-status"}),
     Join({"status=ULPModuleFrame Running"}, Ended("ULPModuleFrame")),
     {}},
    // Unknown language: Korean texts, seen in the caption of the version box.
    {"UnknownLanguageFallsBackToKorean",
     {"--product", "QuenUL", "--lang", "fr", "--version", "0.9.9.9", "launch-args", "wait-status", "answer-box",
      kBox, "wait-exit"},
     {"signalled=yes", "status=VelaModule Version Failed", "box-title=알림", "exit=255"},
     {}},
    {"ParamsWithoutLanguageIsKorean",
     {"--params", "{\"product\":\"QuenDL\"}", "--channels", "download", "--no-version", "launch", "wait-status",
      "answer-box", kBox, "wait-exit"},
     {"signalled=yes", "status=VelaModule Version Failed", "box-title=알림", "exit=255"},
     {}},
    {"EmptyVersionRequest",
     {"--product", "QuenUL", "--lang", "en", "--no-version", "launch-args", "wait-status", "answer-box", kBox,
      "wait-exit", "read", "port"},
     {"signalled=yes", "status=VelaModule Version Failed", "box-title=Alert", "exit=255", "channel\\.527573="},
     {}},
    // 0 against 9 at the second place fails, although 0 < 1 at the first.
    {"OlderLookingVersionFailsPerComponent",
     {"--product", "QuenDL", "--lang", "en", "--version", "0.9.9.9", "launch", "wait-status", "answer-box", kBox,
      "wait-exit"},
     {"signalled=yes", "status=VelaModule Version Failed", "box-title=Alert", "exit=255"},
     {}},
    {"NewerVersionRequestFails",
     {"--product", "QuenUL", "--lang", "ko", "--version", "1.0.0.14", "launch-args", "wait-status", "answer-box",
      kBox, "wait-exit"},
     {"signalled=yes", "status=VelaModule Version Failed", "box-title=알림", "exit=255"},
     {}},
    {"ThreeComponentVersionFails",
     {"--product", "QuenUL", "--lang", "en", "--version", "1.0.0", "launch-args", "wait-status", "answer-box", kBox,
      "wait-exit"},
     {"status=VelaModule Version Failed", "box-title=Alert", "exit=255"},
     {}},
    {"OlderVersionRequestPasses",
     Steps({"--product", "QuenUL", "--lang", "en", "--version", "1.0.0.9", "launch-args", "wait-status"}),
     Join({"signalled=yes", "status=ULPModuleFrame Running"}, Ended("ULPModuleFrame")),
     {}},
    // The product text is compared exactly: the handshake passes, then no
    // window and no message; nothing is written for the host.
    {"ProductInOtherLetterCase",
     {"--product", "quenul", "--lang", "en", "launch-args", "wait-exit", "wait-status", "0", "read", "port"},
     {"exit=255", "signalled=no", "status=", "channel\\.527573="},
     {}},
    {"UnknownProductInParamsBlock",
     {"--product", "QuenXX", "--lang", "en", "launch", "wait-exit", "wait-status", "0"},
     {"exit=255", "signalled=no", "status="},
     {}},
    {"BadJsonInParamsBlock",
     {"--params", "}{ not json", "launch", "wait-exit", "wait-status", "0"},
     {"exit=255", "signalled=no", "status="},
     {}},
    {"EmptyParamsBlock",
     {"--no-params", "launch", "wait-exit", "wait-status", "0"},
     {"exit=255", "signalled=no", "status="},
     {}},
    {"OneArgument",
     {"--product", "QuenUL", "launch-argv", "1", "QuenUL", "wait-exit", "wait-status", "0"},
     {"exit=255", "signalled=no", "status="},
     {}},
    {"ThreeArguments",
     {"--product", "QuenUL", "launch-argv", "3", "QuenUL", "en", "extra", "wait-exit", "wait-status", "0"},
     {"exit=255", "signalled=no", "status="},
     {}},
    // The second process of the same module ends with 255 and writes
    // nothing; the first runs on and ends normally.
    {"SecondInstanceOfTheSameModule",
     Steps({"--product", "QuenUL", "--lang", "en", "launch-args", "wait-status", "launch-args", "wait-exit",
            "wait-status", "0", "window", "^QuenUL\\+$"}),
     Join({"status=ULPModuleFrame Running", "port=50\\d\\d", "exit=255", "signalled=no",
           "status=ULPModuleFrame Running", "window=QuenUL\\+"},
          Ended("ULPModuleFrame")),
     {}},
};

INSTANTIATE_TEST_SUITE_P(Startup, StartupTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With every port from 5000 to 5099 taken the window cannot listen: the host
// finds "NOT Running" and port 0 without a signal, and the process ends with
// 255.
TEST(StartupPorts, NoFreePortIsReportedWithoutSignal) {
  std::vector<std::string> args = {"--product", "QuenDL", "--lang", "en"};
  for (int port = 5000; port <= 5099; ++port) args.insert(args.end(), {"hold-port", std::to_string(port)});
  args.insert(args.end(), {"launch-args", "wait-exit", "wait-status", "0"});
  const HostResult r = RunHost(args);
  EXPECT_EQ(r.status, "0") << r.out << r.err;
  const std::string why =
      MatchLines(r.out, {"hold-port=5099 (held|busy)", "exit=255", "signalled=no", "status=DLPModuleFrame NOT Running",
                         "port=0"});
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
}

}  // namespace
