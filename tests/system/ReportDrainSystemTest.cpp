// Reports due when the window goes are all sent: the real module, with a
// slow report page (each report answered after 300 ms) and 50 small files,
// ends its window when the work is done (upload: close mode 2 and Close
// pressed; download: "Close" ticked). The host must see "NOT Running" and
// port 0 at once, while the reports still go out; then it starts a new
// module while the old process is still sending. Every per-file report and
// the final one reach the server once, in the order of the files. A SIGTERM
// that makes the quit sends them all the same; a SIGTERM after that, and
// the backstop (shortened through QUEN_REPORT_DRAIN_MS), end the sending
// at once with a head of the reports sent and none twice.
//
// A watcher reads the status block itself while quen-host runs, and counts
// the reports the server has at the moment the window has gone: the proof
// that the window did not wait for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TransferScenario.h"
#include "os/shared/NamedSharedMemory.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 50;
constexpr std::int64_t kFileBytes = 3000;
// The report page answers each report after this long.
const std::string kSlowReports = "/~delay_ms=300/report";

enum class End {
  AllSent,      // the process stays until every report is out
  TermDrops,    // a SIGTERM after the window's end (and after the one that
                // made the quit) drops the rest at once
  BackstopDrops // a short backstop (test hook) drops the rest
};

struct DrainCase {
  const char* name;
  bool upload;
  End end;
  // The window ends by a SIGTERM once the work is done (a quit), instead
  // of by itself.
  bool quitByTerm = false;
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

std::string FileName(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "f%02d.bin", i);
  return buf;
}

// Reads the product's status block while quen-host runs: waits for the
// module's "Running" (while our server sees its requests), then for "NOT
// Running", and at that moment counts the reports the server has recorded.
class StatusWatcher {
public:
  StatusWatcher(const std::string& block, std::string windowClass, const ReferenceServer& server)
      : m_block(block), m_class(std::move(windowClass)), m_server(server), m_thread([this] { Run(); }) {}
  ~StatusWatcher() { Finish(); }
  // Stops watching; true when the window's end was seen.
  bool Finish() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_sawEnd;
  }
  int ReportsAtEnd() const { return m_reportsAtEnd; }
  // The texts the block held, in order, for a failure's message.
  std::string Seen() const {
    std::string all;
    for (const auto& text : m_seen) all += "[" + std::string(text.begin(), text.end()) + "]";
    return all;
  }

private:
  static std::u16string Read(const NamedSharedMemory& block) {
    std::u16string text;
    const auto* units = static_cast<const unsigned char*>(block.Data());
    for (std::size_t i = 0; i + 1 < block.Size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(units[i] | (units[i + 1] << 8));
      if (unit == 0) break;
      text += unit;
    }
    return text;
  }

  void Run() {
    const std::u16string running = ToUnits(m_class + " Running");
    const std::u16string ended = ToUnits(m_class + " NOT Running");
    std::unique_ptr<NamedSharedMemory> block;
    bool sawRunning = false;
    while (!m_stop) {
      // Opened afresh until the module runs: the block may not exist yet,
      // or be an old one about to be replaced.
      if (!sawRunning)
        block = std::make_unique<NamedSharedMemory>(m_block, 51200, NamedSharedMemory::Mode::OpenExisting);
      if (block->IsValid()) {
        const std::u16string text = Read(*block);
        if (m_seen.empty() || m_seen.back() != text) m_seen.push_back(text);
        // Other runs use the same block names (quen-host runs take turns):
        // the module is ours once our server has seen its requests.
        if (!sawRunning && text == running && !m_server.LogLines().empty()) sawRunning = true;
        if (sawRunning && text == ended) {
          m_reportsAtEnd = static_cast<int>(m_server.ReportLines().size());
          m_sawEnd = true;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static std::u16string ToUnits(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

  std::string m_block;
  std::string m_class;
  const ReferenceServer& m_server;
  std::atomic<bool> m_stop{false};
  bool m_sawEnd = false;
  std::vector<std::u16string> m_seen;
  int m_reportsAtEnd = -1;
  std::thread m_thread;
};

class ReportDrainSystemTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(ReportDrainSystemTest, ReportsOutliveTheWindow) {
  const DrainCase& c = GetParam();
  TransferScenario s;
  const std::string files = s.Path("files");
  const std::string save = s.Path("save");
  fs::create_directories(files);
  fs::create_directories(save);
  ReferenceServer server({"--files", files});
  ASSERT_TRUE(server.IsUp());

  const std::string prefix = c.upload ? "_quenul_" : "_quendl_";
  const std::string windowClass = c.upload ? "ULPModuleFrame" : "DLPModuleFrame";
  JobText job(c.upload ? "QuenUL" : "QuenDL");
  std::vector<std::string> steps;
  if (c.upload) {
    job.Property("Resume", JobText::Str("false"))
        .Property("UploadDataSize", JobText::Str("1048576"))
        .Property("FileBufferSize", JobText::Str("8192"))
        .Property("useragent", JobText::Str("quen system test"))
        .Property("ProgramTitle", JobText::Str(""))
        .Property("CompleteURL", JobText::Str(server.Url(kSlowReports)))
        .Property("VelaCloseMode", JobText::Str("2"));
    for (int i = 0; i < kFiles; ++i)
      job.File({{"url", JobText::Str(server.Url("/page.html"))},
                {"action", JobText::Str(server.Url("/upload"))},
                {"path", JobText::Str(s.MakeFile("src/" + FileName(i), kFileBytes, 300 + i))},
                {"size", JobText::Str(std::to_string(kFileBytes))},
                {"cookie", JobText::Str("session=drain")},
                {"charset", JobText::Str("UTF-8")},
                {"target_path", JobText::Str("/in")}});
    // Close mode 2: Close quits without asking once the work is done.
    steps = {"press", "Start", "wait-enabled", "Start", "press", "Close"};
  } else {
    job.Property("DownloadReadBlockSize", JobText::Str("65536"))
        .Property("FileBufferSize", JobText::Str("8192"))
        .Property("useragent", JobText::Str("quen system test"))
        .Property("UseFileSizeQueryString", "false")
        .Property("ProgramTitle", JobText::Str(""))
        .Property("DownloadCompleteURL", JobText::Str(server.Url(kSlowReports)))
        .Property("VelaAutoClose", c.quitByTerm ? "false" : "true")
        .Property("VelaCloseMode", JobText::Str("0"))
        .Property("SetFolder", JobText::Str(save));
    for (int i = 0; i < kFiles; ++i) {
      s.MakeFile("files/" + FileName(i), kFileBytes, 300 + i);
      job.File({{"url", JobText::Str(server.Url("/files/" + FileName(i)))},
                {"name", JobText::Str(FileName(i))},
                {"size", JobText::Str(std::to_string(kFileBytes))},
                {"cookie", JobText::Str("session=drain")},
                {"charset", JobText::Str("UTF-8")}});
    }
    // "Close" ticked: the window closes by itself when the work is done.
    steps = {"press", "Start"};
    if (c.quitByTerm) steps = {"press", "Start", "wait-enabled", "Start", "term"};
  }
  // The window has gone: the host reads it at once.
  steps.insert(steps.end(), {"wait-channel", "status", windowClass + " NOT Running", "expect-port", "0"});
  HostOptions options;
  options.product = c.upload ? "QuenUL" : "QuenDL";
  switch (c.end) {
    case End::AllSent:
      // A new module starts while the old process still sends; then both end.
      steps.insert(steps.end(), {"launch-args", "wait-status", "term", "wait-exit", "wait-exit"});
      break;
    case End::TermDrops:
      steps.insert(steps.end(), {"term", "wait-exit"});
      break;
    case End::BackstopDrops:
      options.env.emplace_back("QUEN_REPORT_DRAIN_MS", "500");
      steps.insert(steps.end(), {"wait-exit"});
      break;
  }

  StatusWatcher watcher(std::to_string(c.upload ? 527571 : 627571), windowClass, server);
  const HostRun host = s.RunJob(options, job, steps, server.Url(""));
  const bool sawEnd = watcher.Finish();
  EXPECT_EQ(host.status, "0") << host.out << host.err;
  for (const std::string& exit : OutputValues(host.out, "exit")) EXPECT_EQ(exit, "0") << host.out;

  // Every file moved whole.
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(FileName(i));
    const std::string source = c.upload ? s.Path("src/" + FileName(i)) : files + "/" + FileName(i);
    const std::string target = c.upload ? server.store + "/in/" + FileName(i) : save + "/" + FileName(i);
    EXPECT_EQ(Sha256OfFile(target), Sha256OfFile(source));
  }

  const std::vector<JsonValue> reports = ParseJsonLines(server.ReportLines());
  // The window ended while reports were still due.
  ASSERT_TRUE(sawEnd) << watcher.Seen() << "\n" << host.out;
  EXPECT_LT(watcher.ReportsAtEnd(), kFiles + 1) << host.out;
  RecordProperty("reports_at_window_end", watcher.ReportsAtEnd());

  // What arrived came once each, in the order of the files, the final
  // report last; nothing was sent twice.
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i) expected.push_back(prefix + "complete " + FileName(i));
  expected.push_back(prefix + "complete_all");
  std::vector<std::string> arrived;
  for (const JsonValue& r : reports) {
    const std::string action = Field(r, "_action");
    arrived.push_back(action == prefix + "complete" ? action + " " + Field(r, prefix + "filename") : action);
  }
  if (c.end == End::AllSent) {
    EXPECT_EQ(arrived, expected);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Field(reports.back(), prefix + "total_count"), std::to_string(kFiles));
    EXPECT_EQ(Field(reports.back(), prefix + "complete_count"), std::to_string(kFiles));
    EXPECT_EQ(Field(reports.back(), prefix + "incomplete_count"), "0");
    // The second module ran while the first still sent: the host could
    // start it at once.
    const auto statuses = OutputValues(host.out, "status");
    ASSERT_EQ(statuses.size(), 2u) << host.out;
    EXPECT_EQ(statuses[1], windowClass + " Running");
    EXPECT_EQ(OutputValues(host.out, "exit").size(), 2u) << host.out;
  } else {
    // Cut short: a head of the reports, the rest dropped, none retried.
    ASSERT_LT(arrived.size(), expected.size());
    EXPECT_EQ(arrived, std::vector<std::string>(expected.begin(), expected.begin() + arrived.size()));
  }
}

const DrainCase kCases[] = {
    {"UploadCloseMode2SendsEveryReport", true, End::AllSent},
    {"DownloadCloseTickedSendsEveryReport", false, End::AllSent},
    {"DownloadTermWhileSendingEndsAtOnce", false, End::TermDrops},
    {"DownloadBackstopEndsTheSending", false, End::BackstopDrops},
    // SIGTERM is a quit: the reports due are sent all the same; only a
    // second SIGTERM ends the sending.
    {"DownloadTermQuitSendsEveryReport", false, End::AllSent, true},
    {"DownloadSecondTermEndsAtOnce", false, End::TermDrops, true},
};

INSTANTIATE_TEST_SUITE_P(ReportDrain, ReportDrainSystemTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
