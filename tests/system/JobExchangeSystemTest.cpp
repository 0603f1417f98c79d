// The chunked job exchange and the wake-up listener of the real module, as
// a host sees them through the blocks and the connection.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SystemHost.h"

namespace {

struct JobCase {
  const char* name;
  std::vector<std::string> steps;     // between the start and the close
  std::vector<std::string> expected;  // output lines, in order (regexes)
  // The exchange is the same code in both windows: most cases run once,
  // on either side.
  std::vector<const char*> products = {"QuenUL"};
};

std::string SamplePath(const std::string& name) {
  const char* source = std::getenv("QUEN_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tools/quen-host/samples/" + name;
}

class JobExchangeTest : public ::testing::TestWithParam<JobCase> {};

const std::string kHundred(100, 'x');

TEST_P(JobExchangeTest, ExchangeEndsAsDescribed) {
  const JobCase& c = GetParam();
  for (const char* product : c.products) {
    SCOPED_TRACE(product);
    const std::string cls = std::string(product) == "QuenUL" ? "ULPModuleFrame" : "DLPModuleFrame";
    std::vector<std::string> args = {"--product", product, "--lang", "en"};
    args.insert(args.end(), {"launch-args", "wait-status"});
    for (std::string step : c.steps) {
      // "@samples/..." names a sample job of the source tree.
      if (step.rfind("@samples/", 0) == 0) step = SamplePath(step.substr(9));
      args.push_back(step);
    }
    // The window is still serving after the exchange: it closes on request
    // and leaves "NOT Running" and port 0.
    args.insert(args.end(), {"close", "wait-exit", "read", "status", "read", "port"});
    std::vector<std::string> expected = {"status=" + cls + " Running"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.insert(expected.end(), {"exit=0", "channel\\.\\d+=" + cls + " NOT Running", "channel\\.\\d+=0"});

    const HostResult r = RunHost(args);
    EXPECT_EQ(r.status, "0") << r.out << r.err;
    const std::string why = MatchLines(r.out, expected);
    EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
  }
}

const JobCase kCases[] = {
    {"SixtyThousandCharactersInThreeChunks",
     {"job-gen", "60000", "read", "job", "read", "length"},
     {"job\\.announced=60000", "job\\.chunks=25599,25599,8802", "job\\.sent=60000", "job\\.end=empty",
      "channel\\.\\d+=", "channel\\.\\d+=60000"},
     {"QuenUL", "QuenDL"}},
    // Non-ASCII text travels as UTF-16 units; a pair is never split.
    {"KoreanAndEmojiTextInSmallChunks",
     {"chunk", "3", "job-text", "{\"k\":\"한글😀\"}", "read", "job"},
     {"job\\.announced=12", "job\\.chunks=3,3,2,3,1", "job\\.end=empty", "channel\\.\\d+="}},
    {"ChunkBoundaryBeforeASurrogatePair",
     {"chunk", "2", "job-text", "a😀b", "read", "job"},
     {"job\\.announced=4", "job\\.chunks=1,2,1", "job\\.end=empty", "channel\\.\\d+="},
     {"QuenDL"}},
    // The sample jobs of the guide travel whole.
    {"SampleUploadJob",
     {"job", "@samples/upload-job.json", "read", "length"},
     {"job\\.announced=886", "job\\.chunks=886", "job\\.end=empty", "channel\\.\\d+=886"}},
    {"SampleDownloadJob",
     {"job", "@samples/download-job.json"},
     {"job\\.announced=762", "job\\.chunks=762", "job\\.end=empty"},
     {"QuenDL"}},
    // A shorter announced length still takes the whole first chunk.
    {"ShorterAnnouncedLengthTakesOneChunk",
     {"announce", "5", "job-text", kHundred, "read", "job"},
     {"job\\.announced=5", "job\\.chunks=100", "job\\.sent=100", "job\\.end=empty", "channel\\.\\d+="}},
    {"ZeroNegativeAndNonNumericLengthsTakeOneChunk",
     {"announce", "0", "job-text", "abc", "announce", "-7", "job-text", "def", "announce", "many", "job-text", "ghi"},
     {"job\\.announced=0", "job\\.chunks=3", "job\\.end=empty", "job\\.announced=-7", "job\\.chunks=3",
      "job\\.end=empty", "job\\.announced=many", "job\\.chunks=3", "job\\.end=empty"},
     {"QuenDL"}},
    // Bytes other than 0xAA are read and dropped: the prepared chunk stays
    // until a real wake byte arrives behind them on the same connection.
    {"OtherBytesAreIgnored",
     {"write", "length", "3", "write", "job", "abc", "byte", "0x55", "0x00", "0xFF", "0xAB", "expect", "job", "abc",
      "byte", "0xAA", "wait-channel", "job", "", "job-text", "after"},
     {"sent-bytes=0x55,0x00,0xFF,0xAB", "sent-bytes=0xAA", "job\\.chunks=5", "job\\.end=empty"}},
    // Each wake byte is one exchange: two bytes at once need two jobs, the
    // second fed without a byte of its own.
    {"TwoWakeBytesNeedTwoJobs",
     {"wakes", "2", "job-text", "first-job", "wakes", "0", "job-text", "secondjob", "read", "job", "job-text",
      "third-job"},
     {"job\\.chunks=9", "job\\.end=empty", "job\\.chunks=9", "job\\.end=empty", "channel\\.\\d+=",
      "job\\.chunks=9", "job\\.end=empty"},
     {"QuenDL"}},
    // The first connection is kept until it closes: a later one is closed
    // at once, and the first still wakes the module.
    {"SecondConnectionIsClosedWhileTheFirstIsOpen",
     {"connect", "job-text", "one", "connect", "expect-closed", "use-old", "job-text", "two"},
     {"connected=50\\d\\d", "job\\.end=empty", "connected=50\\d\\d", "connection=closed", "connection=old",
      "job\\.end=empty"}},
    {"HostClosesItsConnectionAndComesBack",
     {"job-text", "one", "disconnect", "job-text", "two"},
     {"connected=50\\d\\d", "job\\.end=empty", "connected=50\\d\\d", "job\\.end=empty"},
     {"QuenDL"}},
};

INSTANTIATE_TEST_SUITE_P(JobExchange, JobExchangeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ports held by someone else are skipped, upwards from 5000.
TEST(JobExchangePorts, BusyPortsAreSkipped) {
  const HostResult r = RunHost({"--product", "QuenUL", "--lang", "en", "hold-port", "5000", "hold-port", "5001",
                                "launch-args", "wait-status", "job-text", "held", "close", "wait-exit", "read",
                                "port"});
  EXPECT_EQ(r.status, "0") << r.out << r.err;
  const std::string why = MatchLines(r.out, {"hold-port=5000 held", "hold-port=5001 held", "port=5002",
                                             "connected=5002", "job\\.end=empty", "exit=0", "channel\\.527573=0"});
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
}

// SIGTERM ends the module as a quit does: exit 0, "NOT Running", port 0.
TEST(JobExchangeEnd, TerminateSignalEndsLikeAQuit) {
  for (const char* product : {"QuenUL", "QuenDL"}) {
    SCOPED_TRACE(product);
    const std::string cls = std::string(product) == "QuenUL" ? "ULPModuleFrame" : "DLPModuleFrame";
    const HostResult r = RunHost({"--product", product, "--lang", "en", "launch-args", "wait-status", "job-text",
                                  "before-the-end", "term", "wait-exit", "read", "status", "read", "port"});
    EXPECT_EQ(r.status, "0") << r.out << r.err;
    const std::string why = MatchLines(r.out, {"status=" + cls + " Running", "job\\.end=empty", "exit=0",
                                               "channel\\.\\d+=" + cls + " NOT Running", "channel\\.\\d+=0"});
    EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
  }
}

// From the second wake-up on the window comes to the front; the first only
// delivers the job. A second module process that fails its handshake puts
// its message box over the window first.
TEST(JobExchangeFront, LaterWakeUpsBringTheWindowToTheFront) {
  const HostResult r = RunHost({"--product", "QuenUL", "--lang", "en", "launch-args", "wait-status", "write",
                                "version", "0.9.9.9", "launch-args", "wait-status", "wait-top", "^Alert$",
                                "job-text", "first", "wait-top", "^Alert$", "job-text", "second", "wait-top",
                                "^QuenUL\\+$", "answer-box", "^Alert$", "wait-exit", "close", "wait-exit"});
  EXPECT_EQ(r.status, "0") << r.out << r.err;
  const std::string why = MatchLines(
      r.out, {"status=ULPModuleFrame Running", "status=VelaModule Version Failed", "top-window=Alert",
              "job\\.end=empty", "top-window=Alert", "job\\.end=empty", "top-window=QuenUL\\+", "box-title=Alert",
              "exit=255", "exit=0"});
  EXPECT_TRUE(why.empty()) << why << "\nstderr:\n" << r.err;
}

}  // namespace
