// Soak runs: a multi-file transfer while quen-server cuts connections at
// 100 random points. Every file must end equal to its source.
//
// The network-error dialog retries by itself after 5 s, but one window
// shows it at most 10 times; after that every error gives the file up. 100
// cuts therefore need about ten windows: the test runs the module again
// and again with the same job (resuming what the server or the save folder
// holds) and presses Retry from the script at each cut, so no run waits
// for the countdown. The number of runs is bounded, and so is each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "TransferScenario.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCuts = 100;
constexpr int kShowingsPerWindow = 10;
constexpr int kMaxRuns = 15;
// No new window starts after this; with one window's own limit it stays
// under the test's CTest time limit (1800 s).
constexpr auto kBudget = std::chrono::minutes(20);
constexpr int kWindowLimitMs = 300000;

// Cuts the server has made so far (the soak mode's marks in its log).
int CutsMade(const ReferenceServer& server) {
  int made = 0;
  for (const auto& r : ParseJsonLines(server.LogLines()))
    if (r.HasMember("random_cut") && r["cut"].AsBool()) ++made;
  return made;
}

// One window's life: Start, Retry at each of the cuts still to come (at
// most as many as the dialog will show), the end of the work, quit.
std::vector<std::string> RunSteps(const std::string& job, int cutsLeft, const std::string& startLabel,
                                  const std::vector<std::string>& before) {
  std::vector<std::string> steps = {"job", job};
  steps.insert(steps.end(), before.begin(), before.end());
  steps.insert(steps.end(), {"press", startLabel});
  // The pause after a press lets the dialog's hiding reach quen-host, so
  // that the next press-if waits for the next showing instead of pressing
  // the button of the one just answered (which would leave that showing to
  // the countdown: slower, never wrong).
  for (int i = 0; i < std::min(cutsLeft, kShowingsPerWindow); ++i)
    steps.insert(steps.end(), {"press-if", "Retry", "sleep", "500"});
  steps.insert(steps.end(), {"wait-enabled", startLabel, "close", "wait-exit"});
  return steps;
}

struct SoakOutcome {
  int runs = 0;
  std::string lastOut;
};

// Runs windows until every file is equal or the bound is reached.
template <typename AllEqual>
SoakOutcome RunUntilEqual(const TransferScenario& s, const ReferenceServer& server, const HostOptions& options,
                          const std::string& job, const std::vector<std::string>& before, AllEqual allEqual) {
  SoakOutcome o;
  const auto start = std::chrono::steady_clock::now();
  while (o.runs < kMaxRuns && std::chrono::steady_clock::now() - start < kBudget && !allEqual()) {
    ++o.runs;
    // A run may end early (a step's time limit) without harm: the next one
    // takes the files up where they stand.
    const HostRun r = s.Run(options, RunSteps(job, kCuts - CutsMade(server), "Start", before));
    o.lastOut = r.out;
  }
  return o;
}

TEST(SoakUpload, HundredCutsEveryStoredFileEqual) {
  TransferScenario s;
  ReferenceServer server({"--cut-random", std::to_string(kCuts), "--seed", "7"});
  ASSERT_TRUE(server.IsUp());
  const std::int64_t sizes[] = {3000000, 1500000, 2200000, 700001, 2500000, 333333, 1800000, 2,
                                1000000, 2600000};
  JobText job("QuenUL");
  // Resume: each window asks the server for what it holds under the name.
  job.Property("Resume", JobText::Str("true"))
      .Property("UploadDataSize", JobText::Str("102400"))
      .Property("FileBufferSize", JobText::Str("8192"))
      .Property("ProgramTitle", JobText::Str(""))
      .Property("CompleteURL", JobText::Str(server.Url("/report")))
      .Property("VelaCloseMode", JobText::Str("2"));
  std::vector<std::string> names;
  for (unsigned i = 0; i < std::size(sizes); ++i) {
    names.push_back("soak" + std::to_string(i) + ".bin");
    job.File({{"url", JobText::Str(server.Url("/page.html"))},
              {"action", JobText::Str(server.Url("/upload"))},
              {"path", JobText::Str(s.MakeFile("src/" + names.back(), sizes[i], 300 + i))},
              {"size", JobText::Str(std::to_string(sizes[i]))},
              {"charset", JobText::Str("UTF-8")},
              {"target_path", JobText::Str("/soak")}});
  }
  const std::string jobPath = s.WriteJob(job);
  auto allEqual = [&] {
    for (const auto& n : names)
      if (Sha256OfFile(server.store + "/soak/" + n) != Sha256OfFile(s.Path("src/" + n))) return false;
    return true;
  };
  HostOptions options;
  options.stepTimeoutMs = 20000;
  options.limitMs = kWindowLimitMs;
  const SoakOutcome o = RunUntilEqual(s, server, options, jobPath, {}, allEqual);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Sha256OfFile(server.store + "/soak/" + n), Sha256OfFile(s.Path("src/" + n)));
    // Resumes never made a second stored copy.
    EXPECT_FALSE(FileExists(server.store + "/soak/" + n.substr(0, n.size() - 4) + " (1).bin"));
  }
  EXPECT_EQ(CutsMade(server), kCuts) << "runs: " << o.runs << "\n" << o.lastOut;
  std::cout << "upload soak: " << CutsMade(server) << " cuts in " << o.runs << " windows\n";
}

TEST(SoakDownload, HundredCutsEveryFileEqual) {
  TransferScenario s;
  const std::string files = s.Path("files");
  const std::string save = s.Path("save");
  fs::create_directories(files);
  fs::create_directories(save);
  ReferenceServer server({"--files", files, "--cut-random", std::to_string(kCuts), "--seed", "11"});
  ASSERT_TRUE(server.IsUp());
  JobText job("QuenDL");
  job.Property("DownloadReadBlockSize", JobText::Str("16384"))
      .Property("ProgramTitle", JobText::Str(""))
      .Property("DownloadCompleteURL", JobText::Str(server.Url("/report")))
      .Property("VelaCloseMode", JobText::Str("2"))
      .Property("SetFolder", JobText::Str(save));
  // A cut costs a file one more GET, and about every other body is cut:
  // many files, so that all the cuts are made before the last one is done.
  std::vector<std::string> names;
  for (unsigned i = 0; i < 120; ++i) {
    names.push_back("part" + std::to_string(i) + ".bin");
    const std::int64_t size = 20000 + static_cast<std::int64_t>(i) * 2731 % 200000;
    s.MakeFile("files/" + names.back(), size, 500 + i);
    job.File({{"url", JobText::Str(server.Url("/files/" + names.back()))},
              {"name", JobText::Str(names.back())},
              {"size", JobText::Str(std::to_string(size))},
              {"charset", JobText::Str("UTF-8")}});
  }
  const std::string jobPath = s.WriteJob(job);
  auto allEqual = [&] {
    for (const auto& n : names)
      if (Sha256OfFile(save + "/" + n) != Sha256OfFile(files + "/" + n)) return false;
    return true;
  };
  HostOptions options;
  options.product = "QuenDL";
  options.stepTimeoutMs = 20000;
  options.limitMs = kWindowLimitMs;
  // Files a window left partial are continued, not asked about.
  const SoakOutcome o = RunUntilEqual(s, server, options, jobPath, {"select", "Resume"}, allEqual);
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Sha256OfFile(save + "/" + n), Sha256OfFile(files + "/" + n));
  }
  EXPECT_EQ(CutsMade(server), kCuts) << "runs: " << o.runs << "\n" << o.lastOut;
  std::cout << "download soak: " << CutsMade(server) << " cuts in " << o.runs << " windows\n";
}

}  // namespace
