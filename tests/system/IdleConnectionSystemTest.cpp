// Kept connections do not outlive their idle limit: the real module moves
// one file against a reference server that keeps idle connections for a
// minute, and 10 s after the final report (the module still running, its
// window open) no connection of the module to the server is open. Just
// after the final report one is, so the look at the sockets sees what it
// should.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TransferScenario.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

// What this network namespace's TCP sockets show, from /proc/net/tcp(6).
struct Sockets {
  int toServer = 0;  // client ends to the server's port, not yet closed by the client
  bool moduleListens = false;  // the module's wake-up port (5000-5099) is open
};

Sockets LookAtSockets(int serverPort) {
  Sockets seen;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const auto port = [](const std::string& address) {
        return static_cast<int>(std::stoul(address.substr(address.rfind(':') + 1), nullptr, 16));
      };
      if (local.empty() || remote.empty()) continue;
      // 01 established, 08 close-wait: the client still holds its end.
      if (port(remote) == serverPort && (state == "01" || state == "08")) ++seen.toServer;
      if (state == "0A" && port(local) >= 5000 && port(local) <= 5099) seen.moduleListens = true;
    }
  }
  return seen;
}

struct IdleCase {
  const char* name;
  bool upload;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class IdleConnectionsSystemTest : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleConnectionsSystemTest, NoConnectionOutlivesItsLimit) {
  const IdleCase& c = GetParam();
  TransferScenario s;
  const std::string files = s.Path("files");
  const std::string save = s.Path("save");
  fs::create_directories(files);
  fs::create_directories(save);
  ReferenceServer server({"--files", files, "--keep-alive-timeout", "60"});
  ASSERT_TRUE(server.IsUp());

  constexpr std::int64_t kBytes = 3 * 1024 * 1024;
  JobText job(c.upload ? "QuenUL" : "QuenDL");
  if (c.upload) {
    job.Property("Resume", JobText::Str("false"))
        .Property("UploadDataSize", JobText::Str("1048576"))
        .Property("FileBufferSize", JobText::Str("8192"))
        .Property("useragent", JobText::Str("quen system test"))
        .Property("ProgramTitle", JobText::Str(""))
        .Property("CompleteURL", JobText::Str(server.Url("/report")))
        .Property("VelaCloseMode", JobText::Str("2"));
    job.File({{"url", JobText::Str(server.Url("/page.html"))},
              {"action", JobText::Str(server.Url("/upload"))},
              {"path", JobText::Str(s.MakeFile("src/one.bin", kBytes, 71))},
              {"size", JobText::Str(std::to_string(kBytes))},
              {"cookie", JobText::Str("session=idle")},
              {"charset", JobText::Str("UTF-8")},
              {"target_path", JobText::Str("/in")}});
  } else {
    s.MakeFile("files/one.bin", kBytes, 71);
    job.Property("DownloadReadBlockSize", JobText::Str("65536"))
        .Property("FileBufferSize", JobText::Str("8192"))
        .Property("useragent", JobText::Str("quen system test"))
        .Property("UseFileSizeQueryString", "false")
        .Property("ProgramTitle", JobText::Str(""))
        .Property("DownloadCompleteURL", JobText::Str(server.Url("/report")))
        .Property("VelaAutoClose", "false")
        .Property("VelaCloseMode", JobText::Str("2"))
        .Property("SetFolder", JobText::Str(save));
    job.File({{"url", JobText::Str(server.Url("/files/one.bin"))},
              {"name", JobText::Str("one.bin")},
              {"size", JobText::Str(std::to_string(kBytes))},
              {"cookie", JobText::Str("session=idle")},
              {"charset", JobText::Str("UTF-8")}});
  }

  // Watches the reports while quen-host runs: at the final one, and 10 s
  // after it, looks at the sockets.
  const std::string finalAction = c.upload ? "_quenul_complete_all" : "_quendl_complete_all";
  std::atomic<bool> stop{false};
  bool sawFinal = false;
  Sockets atFinal, tenSecondsOn;
  std::thread watcher([&] {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(3);
    while (!stop && Clock::now() < limit) {
      const std::vector<std::string> lines = server.ReportLines();
      bool final = false;
      for (const std::string& line : lines) final = final || line.find(finalAction) != std::string::npos;
      if (final) {
        sawFinal = true;
        atFinal = LookAtSockets(server.port);
        const Clock::time_point then = Clock::now() + std::chrono::seconds(10);
        while (!stop && Clock::now() < then) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tenSecondsOn = LookAtSockets(server.port);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  HostOptions options;
  options.product = c.upload ? "QuenUL" : "QuenDL";
  // The window stays open well past the look 10 s after the final report.
  const std::vector<std::string> steps = {"press", "Start", "wait-enabled", "Start",
                                          "sleep", "16000", "close", "wait-exit"};
  const HostRun host = s.RunJob(options, job, steps, server.Url(""));
  stop = true;
  watcher.join();
  EXPECT_EQ(host.status, "0") << host.out << host.err;

  const std::string source = c.upload ? s.Path("src/one.bin") : files + "/one.bin";
  const std::string target = c.upload ? server.store + "/in/one.bin" : save + "/one.bin";
  EXPECT_EQ(Sha256OfFile(target), Sha256OfFile(source));
  ASSERT_TRUE(sawFinal) << host.out;
  EXPECT_EQ(ReportsOf(ParseJsonLines(server.ReportLines()), finalAction).size(), 1u);
  // The report's connection is kept at first ...
  EXPECT_GE(atFinal.toServer, 1);
  // ... and gone 10 s later, while the module still runs.
  EXPECT_TRUE(tenSecondsOn.moduleListens) << host.out;
  EXPECT_EQ(tenSecondsOn.toServer, 0);
}

const IdleCase kCases[] = {
    {"Upload", true},
    {"Download", false},
};

INSTANTIATE_TEST_SUITE_P(IdleConnections, IdleConnectionsSystemTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
