// The download worker against the reference server on loopback (and the
// reference broker): whole files by length and in chunks, sub-folders, the
// file-size query, resumes with and without the server's help, broken and
// refused bodies, names that try to leave the folder or that Windows reads
// as devices or streams, existing files, and a Pause while the server is
// silent.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>

#include "net/LoopbackPeer.h"
#include "net/TestCertificates.h"
#include "download/DLPModuleThread.h"
#include "download/DownloadWorkerHost.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "os/processes/ChildProcess.h"
#include "support/ReferenceServer.h"
#include "platform/BrokerClient.h"
#include "support/TestEnv.h"
#include "support/WxTestUtil.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a file holds at the end; "-": no file at all.
void ExpectLocalFile(const std::string& path, const std::string& expected) {
  if (expected == "-") {
    EXPECT_FALSE(fs::exists(path));
    return;
  }
  EXPECT_TRUE(ReadFile(path) == expected) << (fs::exists(path) ? fs::file_size(path) : 0);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

class TempFolder {
public:
  TempFolder() {
    char templ[] = "/tmp/quen-download-test-XXXXXX";
    if (::mkdtemp(templ)) path = templ;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

// Stands where the window stands: hands out waiting files, applies row
// updates (and opens the gate, as the window does), answers questions.
class WorkerWindow : public wxEvtHandler, public DownloadWorkerHost {
public:
  WorkerWindow() {
    Bind(EVT_TRANSFER_ROW, &WorkerWindow::OnRow, this);
    Bind(EVT_TRANSFER_NETWORK_ERROR, &WorkerWindow::OnNetworkError, this);
    Bind(EVT_TRANSFER_FILE_EXISTS, &WorkerWindow::OnFileExists, this);
    Bind(EVT_TRANSFER_ALL_DONE, [this](wxCommandEvent&) { allDone = true; });
    Bind(EVT_TRANSFER_REPORT, [this](wxCommandEvent& e) { reports.push_back(e.GetInt()); });
  }

  void AddFile(const std::string& url, const std::string& name, std::int64_t size,
               std::int32_t status = STATUS_WAITING) {
    DownloadFileRecord r;
    r.url = W(url);
    r.name = W(name);
    r.size = size;
    r.cookie = "sid=1";
    r.charset = "UTF-8";
    r.index = static_cast<std::int32_t>(records.size());
    r.status = status;
    records.push_back(r);
  }

  bool NextFile(DownloadFileRecord& record, const PostedStatuses& posted) override {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const DownloadFileRecord& r : records) {
      const auto mine = posted.find(r.index);
      const std::int32_t status = mine != posted.end() ? mine->second : r.status;
      if (status == STATUS_WAITING || status == STATUS_STOPPED) {
        record = r;
        record.status = status;
        record.url = r.url.Clone();
        record.name = r.name.Clone();
        record.savePath = r.savePath.Clone();
        record.cookie = r.cookie.Clone();
        record.charset = r.charset.Clone();
        return true;
      }
    }
    return false;
  }
  wxString GetSaveFolderForWorker() override { return W(folder); }
  std::int32_t GetExistingFileOptionForWorker() override { return option; }
  void KeepSavePath(std::int32_t index, const wxString& path, bool chosen) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (DownloadFileRecord& r : records) {
        if (r.index != index) continue;
        r.savePath = path.Clone();
        r.savePathChosen = chosen;
        ++keptPaths;
      }
    }
    if (onKeepSavePath) onKeepSavePath(*worker);
    if (onKept) onKept(index);
  }
  DownloadJobSettings GetJobSettingsForWorker(std::int32_t) override {
    std::lock_guard<std::mutex> lock(m_lock);
    DownloadJobSettings copy = settings;
    copy.userAgent = settings.userAgent.Clone();
    return copy;
  }

  // Runs a worker until it posts its end (or is stopped by `during`).
  void Run(bool useBroker = false, BrokerClient* broker = nullptr,
           const std::function<void(DLPModuleThread&)>& during = nullptr) {
    allDone = false;
    worker = new DLPModuleThread(this, *this, useBroker);
    worker->SetConcurrentFiles(lanes);
    if (broker) worker->SetBrokerClient(broker);
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
    if (during) during(*worker);
    else EXPECT_TRUE(PumpUntil([this] { return ApplyHeldRow(), allDone; }, 60000)) << "the worker never finished";
    worker->RequestCancel();
    worker->Wait();
    delete worker;
    worker = nullptr;
    // Rows posted before the end still count.
    PumpFor(20);
    ApplyHeldRow(/*now=*/true);
  }

  std::int32_t Status(std::size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    return records[i].status;
  }

  // Before the next case of a table: no files, nothing counted, questions
  // given up.
  void Reset() {
    records.clear();
    reports.clear();
    networkQuestions = 0;
    networkAnswer = [] { return ANSWER_GIVE_UP; };
  }

  std::string folder;
  std::int32_t option = EXISTING_ASK;
  DownloadJobSettings settings;
  std::vector<DownloadFileRecord> records;
  DLPModuleThread* worker = nullptr;
  bool allDone = false;
  std::vector<int> reports;
  int networkQuestions = 0;
  int keptPaths = 0;
  int existsQuestions = 0;
  std::vector<std::string> rowsWithRate;
  std::function<int()> networkAnswer = [] { return ANSWER_GIVE_UP; };
  // Each row is applied only when the next one comes (or after a while):
  // a window whose loop runs behind the worker.
  bool lateRows = false;
  // Runs on the worker's thread each time the worker says where a file's
  // bytes are: when it resumes a file, and when its first new bytes are in hand.
  std::function<void(DLPModuleThread&)> onKeepSavePath;
  std::function<void(std::int32_t index)> onKept;
  int lanes = 1;
  // Existing-file questions kept unanswered for the test to answer.
  bool holdExists = false;
  std::list<wxCommandEvent> heldExists;
  bool holdNetwork = false;
  std::list<wxCommandEvent> heldNetwork;
  std::function<int(const DownloadFileRecord&, wxString&)> existsAnswer =
      [](const DownloadFileRecord&, wxString&) { return EXISTING_SKIP; };

private:
  void OnRow(wxCommandEvent& e) {
    if (!lateRows) {
      ApplyRow(e);
      return;
    }
    std::unique_ptr<wxEvent> previous = std::move(m_held);
    m_held.reset(e.Clone());
    m_heldSince = std::chrono::steady_clock::now();
    if (previous) ApplyRow(static_cast<wxCommandEvent&>(*previous));
  }
  // A row held a while with nothing after it is applied at last.
  void ApplyHeldRow(bool now = false) {
    if (!m_held) return;
    if (!now && std::chrono::steady_clock::now() - m_heldSince < std::chrono::milliseconds(200)) return;
    std::unique_ptr<wxEvent> held = std::move(m_held);
    ApplyRow(static_cast<wxCommandEvent&>(*held));
  }
  void ApplyRow(wxCommandEvent& e) {
    TransferRowText row;
    ASSERT_TRUE(row.Read(e.GetString()));
    {
      std::lock_guard<std::mutex> lock(m_lock);
      for (DownloadFileRecord& r : records) {
        if (r.index != row.dataIndex) continue;
        r.status = row.status;
        r.done = row.sendSize;
      }
    }
    if (!row.speed.empty()) rowsWithRate.push_back(U(row.speed));
    if (worker) worker->RowApplied(e.GetInt());
  }
  void OnNetworkError(wxCommandEvent& e) {
    if (!worker || !worker->GetNetworkQuestion().IsWaitingFor(e)) return;
    ++networkQuestions;
    if (holdNetwork) {
      heldNetwork.push_back(e);
      return;
    }
    worker->AnswerNetworkError(networkAnswer());
  }
  void OnFileExists(wxCommandEvent& e) {
    if (!worker || !worker->GetExistsQuestion().IsWaitingFor(e)) return;
    ++existsQuestions;
    if (holdExists) {
      heldExists.push_back(e);
      return;
    }
    const DownloadFileRecord copy = *static_cast<const DownloadFileRecord*>(GetTransferRecord(e));
    wxString path;
    const int code = existsAnswer(copy, path);
    worker->AnswerFileExists(code, path);
  }

  std::mutex m_lock;
  std::unique_ptr<wxEvent> m_held;
  std::chrono::steady_clock::time_point m_heldSince;
};

class DownloadWorker : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_temp.path.empty());
    fs::create_directories(Source());
    fs::create_directories(Save());
    big = RandomBytes(300000, 1);
    small = RandomBytes(5000, 2);
    WriteFile(Source() + "/big.bin", big);
    WriteFile(Source() + "/small.bin", small);
    window.folder = Save();
    window.settings.blockSize = 8192;
    window.settings.userAgent = "QuenTest/1.0";
  }
  void StartServer(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--files", Source()};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<ReferenceServer>(args);
    ASSERT_NE(server->port, 0) << "quen-server did not start";
  }
  std::string Source() const { return m_temp.path + "/source"; }
  std::string Save() const { return m_temp.path + "/save"; }
  std::string Log() const { return server->dir + "/requests.jsonl"; }
  std::string Url(const std::string& path) const { return server->Url(path); }

  TempFolder m_temp;
  std::unique_ptr<ReferenceServer> server;
  WorkerWindow window;
  std::string big, small;
};

// A job that names no size gets the disk's free room less a reserve, as
// the disk stood when the file began: a body past it (announced or sent
// without end) fails the file without the network question, and the disk
// keeps its reserve. The save folder is a small disk of its own.
TEST_F(DownloadWorker, SizelessDownloadsStopBeforeTheDiskIsFull) {
  if (::geteuid() != 0) GTEST_SKIP() << "a disk of its own needs root";
  const std::string disk = m_temp.path + "/disk";
  fs::create_directories(disk);
  constexpr std::int64_t kRoom = 8 * 1024 * 1024;
  const std::string size = "size=" + std::to_string(DLPModuleThread::kKeepFreeBytes + kRoom);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()), 0);
  StartServer();
  window.folder = disk;
  const std::string endless = std::to_string(4 * kRoom);
  // What fits goes first: the part of a file that did not stays on disk.
  window.AddFile(Url("/~chunked/gen/100000"), "fits.bin", 0);
  window.AddFile(Url("/~chunked/gen/" + endless), "chunked.bin", 0);
  window.AddFile(Url("/gen/" + endless), "announced.bin", 0);
  window.Run();
  const std::int64_t left = [&] {
    struct statvfs info {};
    return ::statvfs(disk.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.f_bavail * info.f_frsize) : -1;
  }();
  EXPECT_EQ(window.Status(0), STATUS_DONE);
  EXPECT_EQ(window.Status(1), STATUS_FAILED);
  EXPECT_EQ(window.Status(2), STATUS_FAILED);
  EXPECT_EQ(window.networkQuestions, 0);
  EXPECT_GE(left, DLPModuleThread::kKeepFreeBytes);
  EXPECT_LE(fs::file_size(disk + "/chunked.bin"), static_cast<std::uintmax_t>(kRoom));
  EXPECT_FALSE(fs::exists(disk + "/announced.bin")) << "refused before its first byte";
  EXPECT_EQ(fs::file_size(disk + "/fits.bin"), 100000u);
  ::umount(disk.c_str());
}

TEST_F(DownloadWorker, ByLengthAndInChunksIntoSubFolders) {
  StartServer();
  window.AddFile(Url("/files/big.bin"), "big.bin", static_cast<std::int64_t>(big.size()));
  window.AddFile(Url("/~chunked/~chunk_size=7001/files/big.bin"), "docs/a/chunked.bin",
                 static_cast<std::int64_t>(big.size()));
  window.AddFile(Url("/files/small.bin"), "docs\\b\\small.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_TRUE(ReadFile(Save() + "/big.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/docs/a/chunked.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/docs/b/small.bin") == small);
  EXPECT_EQ(window.reports, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(window.networkQuestions, 0);
  EXPECT_EQ(window.records[1].savePath, W(Save() + "/docs/a/chunked.bin"));
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find("QuenTest/1.0"), std::string::npos);
  EXPECT_NE(log.find("\"Cookie\":\"sid=1\""), std::string::npos);
}

TEST_F(DownloadWorker, FileSizeQueryOnlyOnUrlsWithAQuery) {
  StartServer();
  window.settings.useFileSizeQuery = true;
  window.AddFile(Url("/files/small.bin?id=7"), "q.bin", static_cast<std::int64_t>(small.size()));
  window.AddFile(Url("/files/small.bin"), "plain.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  EXPECT_TRUE(ReadFile(Save() + "/q.bin") == small);
  EXPECT_TRUE(ReadFile(Save() + "/plain.bin") == small);
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find("\"query\":\"id=7&_filesize=0\""), std::string::npos) << log;
  std::size_t lines = 0, withFileSize = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    ++lines;
    if (line.find("_filesize") != std::string::npos) ++withFileSize;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(withFileSize, 1u) << "a URL without a query gets no file-size parameter";
}

TEST_F(DownloadWorker, StoppedFileResumesWithARangeOrRewritesOnAWholeAnswer) {
  StartServer();
  // Resumed: the server confirms the offset.
  WriteFile(Save() + "/resumed.bin", big.substr(0, 4000));
  window.AddFile(Url("/files/big.bin"), "resumed.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
  // The server ignores Range: the whole body rewrites a wrong partial file.
  WriteFile(Save() + "/whole.bin", std::string(4000, 'x'));
  window.AddFile(Url("/~no_range/files/big.bin"), "whole.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
  // Complete on disk already: no request at all.
  WriteFile(Save() + "/complete.bin", small);
  window.AddFile(Url("/files/missing.bin"), "complete.bin", static_cast<std::int64_t>(small.size()), STATUS_STOPPED);
  // A job without a usable size: a partial file is never taken as complete.
  WriteFile(Save() + "/unknown.bin", small.substr(0, 1000));
  window.AddFile(Url("/files/small.bin"), "unknown.bin", 0, STATUS_STOPPED);
  window.Run();
  EXPECT_TRUE(ReadFile(Save() + "/unknown.bin") == small);
  EXPECT_EQ(window.Status(3), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/resumed.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/whole.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/complete.bin") == small);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_EQ(window.reports, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(window.existsQuestions, 0) << "a stopped file resumes without asking";
  const std::string log = ReadFile(Log());
  EXPECT_NE(log.find("bytes=4000-"), std::string::npos);
  EXPECT_EQ(log.find("missing.bin"), std::string::npos);
}

// Partial answers that do not continue the file exactly where it stops, up
// to its end: each fails the attempt and leaves the partial file alone.
TEST_F(DownloadWorker, PartialAnswersThatDoNotFitFailAndLeaveThePartialFile) {
  struct Case {
    const char* what;
    const char* head;
    std::size_t bodyBytes;
  } cases[] = {
      {"starts elsewhere", "Content-Range: bytes 0-149/150\r\nContent-Length: 150", 150},
      {"stops before the end", "Content-Range: bytes 50-99/150\r\nContent-Length: 50", 50},
      {"length disagrees with the range", "Content-Range: bytes 50-149/150\r\nContent-Length: 60", 60},
      {"no size of the whole", "Content-Range: bytes 50-149/*\r\nContent-Length: 100", 100},
      {"no range at all", "Content-Length: 100", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send(std::string("HTTP/1.1 206 Partial Content\r\n") + c.head + "\r\n\r\n" + std::string(c.bodyBytes, 'z'));
    });
    WriteFile(Save() + "/part.bin", std::string(50, 'a'));
    window.Reset();
    window.AddFile(peer.Url("/part.bin"), "part.bin", 150, STATUS_STOPPED);
    window.Run();
    peer.Join();
    EXPECT_EQ(window.networkQuestions, 1);
    EXPECT_EQ(window.Status(0), STATUS_FAILED);
    EXPECT_EQ(ReadFile(Save() + "/part.bin"), std::string(50, 'a'));
    EXPECT_TRUE(window.reports.empty());
  }
}

// Bodies that end early, by length and in chunks: never done; a retry
// continues with a range and the file equals its source.
TEST_F(DownloadWorker, CutBodiesAskAndARetryCompletesTheFile) {
  StartServer();
  const char* urls[] = {"/~close_after=50000/~times=1/files/big.bin",
                        "/~chunked/~close_after=70000/~times=1/files/big.bin"};
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    window.Reset();
    fs::remove(Save() + "/cut.bin");
    std::vector<std::int32_t> statusAtQuestion;
    window.networkAnswer = [&] {
      statusAtQuestion.push_back(window.Status(0));
      return ANSWER_RETRY;
    };
    window.AddFile(Url(url), "cut.bin", static_cast<std::int64_t>(big.size()));
    window.Run();
    EXPECT_EQ(window.networkQuestions, 1);
    EXPECT_NE(statusAtQuestion.empty() ? STATUS_DONE : statusAtQuestion[0], STATUS_DONE);
    EXPECT_EQ(window.Status(0), STATUS_DONE);
    EXPECT_TRUE(ReadFile(Save() + "/cut.bin") == big);
    EXPECT_EQ(window.reports, (std::vector<int>{0}));
  }
  EXPECT_NE(ReadFile(Log()).find("bytes="), std::string::npos);
}

// One kept connection carries file after file, by length and by chunks. A
// request that its kept connection fails before any answer goes once more
// on a new one without a question; on a new connection the same failure is
// asked about.
TEST_F(DownloadWorker, KeptConnectionCarriesTheFilesAndAClosedOneGoesAgainOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    int questions;
    bool reused;
  } cases[] = {
      {"kept", {}, 0, true},
      {"refused by the server", {"--no-keep-alive"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.serverArgs);
    window.Reset();
    window.networkAnswer = [] { return ANSWER_RETRY; };
    for (const char* name : {"s0.bin", "b1.bin", "c2.bin", "s3.bin"}) fs::remove(Save() + "/" + name);
    const auto bigSize = static_cast<std::int64_t>(big.size());
    const auto smallSize = static_cast<std::int64_t>(small.size());
    window.AddFile(Url("/files/small.bin"), "s0.bin", smallSize);
    window.AddFile(Url("/~drop/~times=1/files/big.bin"), "b1.bin", bigSize);
    window.AddFile(Url("/~chunked/~chunk_size=7001/files/big.bin"), "c2.bin", bigSize);
    window.AddFile(Url("/files/small.bin"), "s3.bin", smallSize);
    window.Run();
    EXPECT_EQ(window.networkQuestions, c.questions);
    EXPECT_EQ(window.reports, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(ReadFile(Save() + "/s0.bin") == small);
    EXPECT_TRUE(ReadFile(Save() + "/b1.bin") == big);
    EXPECT_TRUE(ReadFile(Save() + "/c2.bin") == big);
    EXPECT_TRUE(ReadFile(Save() + "/s3.bin") == small);
    // Files after the first come on the kept connection: the dropped
    // request, then (after the retry's new connection) the last two.
    const std::string log = ReadFile(Log());
    std::size_t reused = 0;
    for (std::size_t at = 0; (at = log.find("\"reused\":true", at)) != std::string::npos; ++at) ++reused;
    EXPECT_EQ(reused, c.reused ? 3u : 0u) << log;
  }
}

// Answers as HTTP frames them: a chunked body that also carries a
// Content-Length is read by its chunks (the length would take chunk lines
// for file bytes and leave the tail out), and interim answers before the
// final one are skipped, headers and all. 101 is a failure.
TEST_F(DownloadWorker, ChunksWinOverALengthAndInterimAnswersAreSkipped) {
  struct Case {
    const char* name;
    const char* switches;
    bool done;
  } cases[] = {
      {"chunked with a length", "/~chunked_length", true},
      {"chunked with a length, odd chunks", "/~chunked_length/~chunk_size=7001", true},
      {"103", "/~interim=103", true},
      {"102, 103 and 100", "/~interim=102:103:100", true},
      {"103, then chunks with a length", "/~interim=103/~chunked_length/~chunk_size=65000", true},
      {"101", "/~interim=101", false},
  };
  StartServer();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.Reset();
    const std::string name = "framed" + std::to_string(n++) + ".bin";
    window.AddFile(Url(std::string(c.switches) + "/files/big.bin"), name, static_cast<std::int64_t>(big.size()));
    window.Run();
    EXPECT_EQ(window.Status(0), c.done ? STATUS_DONE : STATUS_FAILED);
    EXPECT_EQ(window.networkQuestions, c.done ? 0 : 1);
    ExpectLocalFile(Save() + "/" + name, c.done ? big : "-");
  }
  // An answer framed both ways ends its connection: the next file's
  // request comes on a new one.
  window.Reset();
  window.AddFile(Url("/~chunked_length/files/small.bin"), "both.bin", static_cast<std::int64_t>(small.size()));
  window.AddFile(Url("/files/small.bin"), "after.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  ExpectLocalFile(Save() + "/both.bin", small);
  ExpectLocalFile(Save() + "/after.bin", small);
  const std::string log = ReadFile(Log());
  const std::size_t last = log.rfind("\"path\":\"/files/small.bin\"");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(log.find("\"reused\":false", last), std::string::npos);
}

// A chunked body whose size line is garbage is a failure, not a short file.
TEST_F(DownloadWorker, UnreadableChunkSizeIsAFailure) {
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& c) {
    c.ReadHead();
    c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
    c.Send(std::string(5000, 'Z'));
  });
  window.AddFile(peer.Url("/c.bin"), "c.bin", 10);
  window.Run();
  peer.Join();
  EXPECT_EQ(window.networkQuestions, 1);
  EXPECT_EQ(window.Status(0), STATUS_FAILED);
  EXPECT_TRUE(window.reports.empty());
}

TEST_F(DownloadWorker, NotFoundGivenUpFailsAndTheNextFileDownloads) {
  StartServer();
  window.AddFile(Url("/files/missing.bin"), "missing.bin", 10);
  window.AddFile(Url("/files/small.bin"), "small.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  EXPECT_EQ(window.networkQuestions, 1);
  EXPECT_EQ(window.Status(0), STATUS_FAILED);
  EXPECT_EQ(window.Status(1), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/small.bin") == small);
  EXPECT_FALSE(fs::exists(Save() + "/missing.bin"));
  EXPECT_EQ(window.reports, (std::vector<int>{1}));
}

// Names that leave the folder, and names Windows reads as a device, a
// stream or another name: each file fails with no request sent and nothing
// made, neither outside the folder nor in it.
TEST_F(DownloadWorker, RefusedNamesSendNothingAndMakeNothing) {
  StartServer();
  const std::string outside = m_temp.path + "/outside";
  fs::create_directories(outside);
  const std::string names[] = {"../outside/a.bin", "x/../../outside/b.bin", outside + "/c.bin",
                               "..\\outside\\d.bin", "C:\\outside\\e.bin", "nul",
                               "CON.txt", "a.bin:hidden", "sub/COM1.tar.gz/f.bin", "sub/lpt3/g.bin",
                               "dots./h.bin", "blank /i.bin", "j?.bin"};
  const std::size_t refused = sizeof(names) / sizeof(names[0]);
  for (const std::string& name : names) window.AddFile(Url("/files/small.bin"), name, 5000);
  window.AddFile(Url("/files/small.bin"), "fine.bin", 5000);
  window.Run();
  for (std::size_t i = 0; i < refused; ++i) EXPECT_EQ(window.Status(i), STATUS_FAILED) << names[i];
  EXPECT_EQ(window.Status(refused), STATUS_DONE);
  EXPECT_TRUE(fs::is_empty(outside));
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(m_temp.path)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u) << "source, save and outside only";
  std::vector<std::string> saved;
  for (const auto& e : fs::directory_iterator(Save())) saved.push_back(e.path().filename().string());
  EXPECT_EQ(saved, (std::vector<std::string>{"fine.bin"})) << "no folder of a refused name either";
  std::size_t requests = 0;
  std::istringstream log(ReadFile(Log()));
  for (std::string line; std::getline(log, line);) ++requests;
  EXPECT_EQ(requests, 1u) << "only fine.bin is asked for";
  EXPECT_EQ(window.networkQuestions, 0) << "a refused name is no network error";
}

TEST_F(DownloadWorker, ExistingFileChoices) {
  StartServer();
  const std::string old = "an older file that is not the source";
  WriteFile(Save() + "/ask-saveas.bin", old);
  WriteFile(Save() + "/ask-skip.bin", old);
  WriteFile(Save() + "/ask-resume.bin", small.substr(0, 1234));
  WriteFile(Save() + "/ask-overwrite.bin", old);
  window.AddFile(Url("/files/small.bin"), "ask-saveas.bin", 5000);
  window.AddFile(Url("/files/small.bin"), "ask-skip.bin", 5000);
  window.AddFile(Url("/files/small.bin"), "ask-resume.bin", 5000);
  window.AddFile(Url("/files/small.bin"), "ask-overwrite.bin", 5000);
  // The other name exists too: it is written without a second question.
  const std::string other = Save() + "/chosen.bin";
  WriteFile(other, old);
  window.existsAnswer = [&](const DownloadFileRecord& r, wxString& path) {
    const std::string name = U(r.savePath);
    if (name.find("saveas") != std::string::npos) {
      path = W(other);
      return EXISTING_SAVE_AS;
    }
    if (name.find("skip") != std::string::npos) return EXISTING_SKIP;
    if (name.find("resume") != std::string::npos) return EXISTING_RESUME;
    return EXISTING_OVERWRITE;
  };
  window.Run();
  EXPECT_EQ(window.existsQuestions, 4);
  EXPECT_EQ(ReadFile(Save() + "/ask-saveas.bin"), old);
  EXPECT_TRUE(ReadFile(other) == small);
  EXPECT_EQ(window.records[0].savePath, W(other));
  EXPECT_EQ(ReadFile(Save() + "/ask-skip.bin"), old);
  EXPECT_EQ(window.Status(1), STATUS_SKIPPED);
  EXPECT_TRUE(ReadFile(Save() + "/ask-resume.bin") == small);
  EXPECT_TRUE(ReadFile(Save() + "/ask-overwrite.bin") == small);
  EXPECT_EQ(window.reports, (std::vector<int>{0, 2, 3}));
}

// A save folder of about 400 characters, a name that adds folders below it
// and files there already: every file arrives whole and each existing one
// is asked about before a byte of it changes, directly and through the
// broker.
TEST_F(DownloadWorker, LongSaveFolderTakesFilesAndAsksAboutExistingOnes) {
  StartServer();
  TempFolder runtime;
  const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path.c_str());
  const std::string deeper = "\xEA\xB9\x8A\xEC\x9D\x80/\xED\x8F\xB4\xEB\x8D\x94/small.bin";
  for (const bool useBroker : {false, true}) {
    SCOPED_TRACE(useBroker ? "through the broker" : "direct");
    const std::string folder = MakeLongFolder(Save() + (useBroker ? "/b" : "/d"));
    const std::string old = "an older file that is not the source";
    WriteFile(folder + "/ask-skip.bin", old);
    WriteFile(folder + "/ask-overwrite.bin", old);
    window.Reset();
    window.existsQuestions = 0;
    window.folder = folder;
    window.AddFile(Url("/files/big.bin"), "big.bin", static_cast<std::int64_t>(big.size()));
    window.AddFile(Url("/files/small.bin"), deeper, static_cast<std::int64_t>(small.size()));
    window.AddFile(Url("/files/small.bin"), "ask-skip.bin", static_cast<std::int64_t>(small.size()));
    window.AddFile(Url("/files/small.bin"), "ask-overwrite.bin", static_cast<std::int64_t>(small.size()));
    window.existsAnswer = [](const DownloadFileRecord& r, wxString&) {
      return U(r.savePath).find("skip") != std::string::npos ? EXISTING_SKIP : EXISTING_OVERWRITE;
    };
    BrokerClient broker(QUENSVC);
    window.Run(useBroker, useBroker ? &broker : nullptr);
    if (useBroker) broker.StopLaunchedBroker(10000);
    EXPECT_EQ(window.existsQuestions, 2);
    EXPECT_TRUE(ReadFile(folder + "/big.bin") == big);
    EXPECT_TRUE(ReadFile(folder + "/" + deeper) == small);
    EXPECT_EQ(ReadFile(folder + "/ask-skip.bin"), old);
    EXPECT_EQ(window.Status(2), STATUS_SKIPPED);
    EXPECT_TRUE(ReadFile(folder + "/ask-overwrite.bin") == small);
    EXPECT_EQ(window.reports, (std::vector<int>{0, 1, 3}));
  }
}

// Overwrite of an unrelated file, whose first attempt fails before a byte
// is written: the retry must not append to the old file.
TEST_F(DownloadWorker, RetryBeforeAnyByteDoesNotContinueAnUnrelatedFile) {
  StartServer();
  WriteFile(Save() + "/x.bin", std::string(3000, 'o'));
  window.option = EXISTING_OVERWRITE;
  window.networkAnswer = [] { return ANSWER_RETRY; };
  window.AddFile(Url("/~status=503/~times=1/files/small.bin"), "x.bin", 5000);
  window.Run();
  EXPECT_EQ(window.networkQuestions, 1);
  EXPECT_TRUE(ReadFile(Save() + "/x.bin") == small);
  EXPECT_EQ(ReadFile(Log()).find("bytes=3000-"), std::string::npos);
}

TEST_F(DownloadWorker, PauseDuringASilentServerEndsTheWorker) {
  StartServer();
  window.AddFile(Url("/~delay_ms=60000/files/small.bin"), "slow.bin", 5000);
  window.Run(false, nullptr, [&](DLPModuleThread& worker) {
    // Whether the worker is connecting or waiting for the answer by now,
    // the cancel must end it either way.
    PumpFor(500);
    worker.RequestCancel();
    worker.Wait();
  });
  EXPECT_EQ(window.networkQuestions, 0);
  EXPECT_FALSE(window.allDone);
  EXPECT_EQ(window.Status(0), STATUS_WAITING) << "no byte arrived: nothing to resume";
}

// A Pause in the middle of a body: the file is stopped with the bytes it
// holds, and the next start continues it from there without asking.
TEST_F(DownloadWorker, PauseMidBodyStopsTheFileAndTheNextStartResumesIt) {
  StartServer();
  WriteFile(Save() + "/paused.bin", "an unrelated older file");
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& c) {
    c.ReadHead();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + big.substr(0, 8192));
    c.ReadAll();  // silent until the client goes
  });
  window.option = EXISTING_OVERWRITE;
  window.AddFile(peer.Url("/paused.bin"), "paused.bin", static_cast<std::int64_t>(big.size()));
  window.Run(false, nullptr, [&](DLPModuleThread& worker) {
    PumpFor(500);
    worker.RequestCancel();
    worker.Wait();
  });
  peer.Join();
  EXPECT_EQ(window.Status(0), STATUS_STOPPED);
  EXPECT_EQ(window.records[0].done, 8192);
  EXPECT_EQ(fs::file_size(Save() + "/paused.bin"), 8192u);
  EXPECT_EQ(window.networkQuestions, 0);

  window.option = EXISTING_ASK;
  window.records[0].url = W(Url("/files/big.bin"));
  window.Run();
  EXPECT_EQ(window.existsQuestions, 0);
  EXPECT_EQ(window.Status(0), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/paused.bin") == big);
  EXPECT_NE(ReadFile(Log()).find("bytes=8192-"), std::string::npos);
}

// https:// through the TLS layer, against a test CA made for this run.
TEST_F(DownloadWorker, HttpsWithATestCa) {
  const TestCertificates& certs = TestCertificates::Get();
  StartServer({"--cert", certs.goodChain, "--key", certs.key});
  const char* old = std::getenv("SSL_CERT_FILE");
  const std::string saved = old ? old : "";
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  const std::string https = "https://127.0.0.1:" + std::to_string(server->port);
  window.AddFile(https + "/files/big.bin", "tls/big.bin", static_cast<std::int64_t>(big.size()));
  window.AddFile(https + "/~chunked/files/small.bin", "small.bin", static_cast<std::int64_t>(small.size()));
  // Ended by the server's close_notify.
  window.AddFile(https + "/~no_length/files/small.bin", "closed.bin", static_cast<std::int64_t>(small.size()));
  // The scheme in any case is https: never the same request in clear.
  const std::string port = std::to_string(server->port);
  window.AddFile("HTTPS://127.0.0.1:" + port + "/files/small.bin", "upper.bin", static_cast<std::int64_t>(small.size()));
  window.AddFile("hTtPs://127.0.0.1:" + port + "/files/small.bin", "mixed.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  if (old) ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  else ::unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(window.Status(0), STATUS_DONE);
  EXPECT_EQ(window.Status(1), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/tls/big.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/small.bin") == small);
  EXPECT_EQ(window.Status(2), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/closed.bin") == small);
  EXPECT_EQ(window.Status(3), STATUS_DONE);
  EXPECT_EQ(window.Status(4), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/upper.bin") == small);
  EXPECT_TRUE(ReadFile(Save() + "/mixed.bin") == small);
}

TEST_F(DownloadWorker, ThroughTheReferenceBroker) {
  StartServer();
  TempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  {
    BrokerClient broker(QUENSVC);
    WriteFile(Save() + "/part.bin", big.substr(0, 10000));
    window.AddFile(Url("/files/big.bin"), "deep/er/big.bin", static_cast<std::int64_t>(big.size()));
    window.AddFile(Url("/~chunked/files/small.bin"), "small.bin", static_cast<std::int64_t>(small.size()));
    window.AddFile(Url("/files/big.bin"), "part.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
    window.Run(true, &broker);
    broker.StopLaunchedBroker(10000);
  }
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_TRUE(ReadFile(Save() + "/deep/er/big.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/small.bin") == small);
  EXPECT_TRUE(ReadFile(Save() + "/part.bin") == big);
}

// The module binary always writes directly on Linux (IsVistaOrLater is
// false and has no switch), so the broker's part of the failure paths is
// shown here: a cut body resumed through the broker's append mode, and a
// longer existing file overwritten (truncated) through its create mode.
TEST_F(DownloadWorker, BrokerPathSurvivesCutsAndTruncatesOverwrites) {
  StartServer();
  TempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  WriteFile(Save() + "/longer.bin", std::string(big.size() + 12345, 'x'));
  window.option = EXISTING_OVERWRITE;
  window.networkAnswer = [] { return ANSWER_RETRY; };
  {
    BrokerClient broker(QUENSVC);
    window.AddFile(Url("/~close_after=100000/~times=2/files/big.bin"), "cut/twice.bin",
                   static_cast<std::int64_t>(big.size()));
    window.AddFile(Url("/~chunked/~close_after=150000/~times=1/files/big.bin"), "chunked-cut.bin",
                   static_cast<std::int64_t>(big.size()));
    window.AddFile(Url("/files/big.bin"), "longer.bin", static_cast<std::int64_t>(big.size()));
    window.Run(true, &broker);
    broker.StopLaunchedBroker(10000);
  }
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_GE(window.networkQuestions, 2);
  EXPECT_TRUE(ReadFile(Save() + "/cut/twice.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/chunked-cut.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/longer.bin") == big);
}

}  // namespace

namespace {

// How the local file starts and which answer the server gives it.
enum class Start {
  Fresh,          // no local file: 200
  Resumed,        // a stopped file holding the first 4000 bytes: 206
  StoppedWhole,   // the same, but the server ignores the range: 200
};

struct StartCase {
  Start start;
  const char* what;
  const char* switches;  // for the server's answer
};

const StartCase kStarts[] = {
    {Start::Fresh, "200", ""},
    {Start::Resumed, "206", ""},
    {Start::StoppedWhole, "200 to a stopped file", "/~no_range"},
};

constexpr std::size_t kHead = 4000;

}  // namespace

// A size line without hex digits is no last chunk: the attempt fails (the
// network question), nothing is marked done or reported, and the local
// file holds only bytes of the source, in place: a 206 leaves the partial
// file as it was (plus whole chunks), a failure before the first byte
// leaves any local file alone.
TEST_F(DownloadWorker, SizeLineWithoutDigitsFailsTheAttempt) {
  StartServer();
  const char* lines[] = {"", "zz", ";ext", "-1"};
  constexpr std::size_t kChunk = 7001;
  for (const StartCase& s : kStarts) {
    for (const char* line : lines) {
      for (const bool afterOne : {false, true}) {
        SCOPED_TRACE(std::string(s.what) + ", line \"" + line + "\"" + (afterOne ? " after one chunk" : " first"));
        const std::string local = Save() + "/bad.bin";
        fs::remove(local);
        if (s.start != Start::Fresh) WriteFile(local, big.substr(0, kHead));
        window.Reset();
        const std::string url = std::string(s.switches) + "/~chunk_size=" + std::to_string(kChunk) +
                                "/~bad_chunk_line=" + line + "/~bad_chunk_after=" + (afterOne ? "1" : "0") +
                                "/files/big.bin";
        window.AddFile(Url(url), "bad.bin", static_cast<std::int64_t>(big.size()),
                       s.start == Start::Fresh ? STATUS_WAITING : STATUS_STOPPED);
        window.Run();
        EXPECT_EQ(window.networkQuestions, 1);
        EXPECT_EQ(window.Status(0), STATUS_FAILED);
        EXPECT_TRUE(window.reports.empty());
        std::size_t expected = 0;  // bytes of the source the file holds
        bool exists = true;
        switch (s.start) {
          case Start::Fresh:
            exists = afterOne;
            expected = afterOne ? kChunk : 0;
            break;
          case Start::Resumed:
            expected = kHead + (afterOne ? kChunk : 0);
            break;
          case Start::StoppedWhole:
            expected = afterOne ? kChunk : kHead;
            break;
        }
        EXPECT_EQ(fs::exists(local), exists);
        if (exists) {
          EXPECT_TRUE(ReadFile(local) == big.substr(0, expected)) << fs::file_size(local);
        }
      }
    }
  }
}

// A whole answer short of the job's size ends the file failed without the
// network question (a retry would get the same), with no report, and the
// bytes as they are; with a job size of 0 the body's own framing decides.
TEST_F(DownloadWorker, BodyShortOfTheJobSizeEndsFailed) {
  StartServer();
  const std::int64_t size = static_cast<std::int64_t>(big.size());
  struct Case {
    const char* what;
    const char* url;
    std::int64_t jobSize;
    bool stopped;         // the local file holds the first 4000 bytes
    std::int32_t status;  // at the end
    std::string local;    // the local file then; "-" for none
    bool asks = false;    // a failed attempt: the network question
  } cases[] = {
      {"length short", "/~end_after=100000/files/big.bin", size, false, STATUS_FAILED, "-"},
      {"length short to a stopped file", "/~no_range/~end_after=100000/files/big.bin", size, true, STATUS_FAILED,
       big.substr(0, kHead)},
      {"chunked short", "/~chunked/~end_after=100000/files/big.bin", size, false, STATUS_FAILED,
       big.substr(0, 100000)},
      {"chunked 206 short", "/~chunked/~end_after=50000/files/big.bin", size, true, STATUS_FAILED,
       big.substr(0, kHead + 50000)},
      {"206 of a smaller file", "/files/big.bin", size + 10, true, STATUS_FAILED, big.substr(0, kHead)},
      {"206 of a larger file", "/files/big.bin", size - 10, true, STATUS_FAILED, big.substr(0, kHead)},
      {"chunked 206 of a smaller file", "/~chunked/files/big.bin", size + 10, true, STATUS_FAILED,
       big.substr(0, kHead)},
      {"no job size: chunked framing decides", "/~chunked/~end_after=1000/files/big.bin", 0, false, STATUS_DONE,
       big.substr(0, 1000)},
      {"no job size: length decides", "/~end_after=1000/files/big.bin", 0, false, STATUS_DONE, big.substr(0, 1000)},
      // The range names the bytes that must come, size or none.
      {"no job size: chunked 206 short of its range", "/~chunked/~end_after=50000/files/big.bin", 0, true,
       STATUS_FAILED, big.substr(0, kHead + 50000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = Save() + "/short.bin";
    fs::remove(local);
    if (c.stopped) WriteFile(local, big.substr(0, kHead));
    window.Reset();
    window.AddFile(Url(c.url), "short.bin", c.jobSize, c.stopped ? STATUS_STOPPED : STATUS_WAITING);
    window.Run();
    EXPECT_EQ(window.Status(0), c.status);
    EXPECT_EQ(window.networkQuestions, c.asks ? 1 : 0);
    EXPECT_EQ(window.reports, c.status == STATUS_DONE ? std::vector<int>{0} : std::vector<int>{});
    ExpectLocalFile(local, c.local);
  }
}

// HTTP/1.1 without length or chunks: the body ends with the connection,
// which counts only when exactly the bytes still missing came and the job
// names a size; anything else is a failed attempt whose bytes stay for the
// retry.
TEST_F(DownloadWorker, BodyEndedByTheCloseCountsOnlyWithExactlyTheMissingBytes) {
  StartServer();
  const std::int64_t size = static_cast<std::int64_t>(big.size());
  struct Case {
    const char* what;
    const char* url;
    std::int64_t jobSize;
    bool stopped;
    bool done;
    std::string local;  // at the end
  } cases[] = {
      {"whole file", "/~no_length/files/big.bin", size, false, true, big},
      {"206 to a stopped file", "/~no_length/files/big.bin", size, true, true, big},
      {"one byte read at a time", "/~no_length/~chunk_size=1/files/small.bin", 5000, false, true, small},
      {"closed early", "/~no_length/~end_after=100000/files/big.bin", size, false, false, big.substr(0, 100000)},
      {"206 closed early", "/~no_length/~end_after=100000/files/big.bin", size, true, false,
       big.substr(0, kHead + 100000)},
      {"cut", "/~no_length/~close_after=70000/files/big.bin", size, false, false, big.substr(0, 70000)},
      {"more than the job's size", "/~no_length/files/big.bin", size - 10, false, false, big.substr(0, big.size() - 10)},
      {"no job size", "/~no_length/files/big.bin", 0, false, false, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = Save() + "/close.bin";
    fs::remove(local);
    if (c.stopped) WriteFile(local, big.substr(0, kHead));
    window.Reset();
    window.AddFile(Url(c.url), "close.bin", c.jobSize, c.stopped ? STATUS_STOPPED : STATUS_WAITING);
    window.Run();
    EXPECT_EQ(window.Status(0), c.done ? STATUS_DONE : STATUS_FAILED);
    EXPECT_EQ(window.networkQuestions, c.done ? 0 : 1);
    EXPECT_EQ(window.reports, c.done ? std::vector<int>{0} : std::vector<int>{});
    ExpectLocalFile(local, c.local);
  }
}

// A file stopped in one folder and started again after the folder changed
// goes to the new folder; a file there that is not ours is asked about, never
// continued. A "save as" path stays, byte for byte (a backslash included).
TEST_F(DownloadWorker, StoppedFileGoesToTheCurrentFolderUnlessSavedAs) {
  StartServer();
  const std::string oldFolder = m_temp.path + "/old";
  const std::string chosen = m_temp.path + "/chosen/we\\ird.bin";
  WriteFile(oldFolder + "/moved.bin", big.substr(0, kHead));
  WriteFile(oldFolder + "/taken.bin", big.substr(0, kHead));
  WriteFile(Save() + "/taken.bin", "the user's own file");
  WriteFile(chosen, big.substr(0, kHead));
  window.AddFile(Url("/files/big.bin"), "moved.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
  window.records[0].savePath = W(oldFolder + "/moved.bin");
  window.AddFile(Url("/files/big.bin"), "taken.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
  window.records[1].savePath = W(oldFolder + "/taken.bin");
  window.AddFile(Url("/files/big.bin"), "saved.bin", static_cast<std::int64_t>(big.size()), STATUS_STOPPED);
  window.records[2].savePath = W(chosen);
  window.records[2].savePathChosen = true;
  window.existsAnswer = [](const DownloadFileRecord&, wxString&) { return EXISTING_OVERWRITE; };
  window.Run();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_TRUE(ReadFile(Save() + "/moved.bin") == big);
  EXPECT_EQ(window.records[0].savePath, W(Save() + "/moved.bin"));
  EXPECT_TRUE(ReadFile(oldFolder + "/moved.bin") == big.substr(0, kHead)) << "the old folder is left alone";
  EXPECT_EQ(window.existsQuestions, 1) << "only the file that is not ours";
  EXPECT_TRUE(ReadFile(Save() + "/taken.bin") == big);
  EXPECT_TRUE(ReadFile(chosen) == big);
  EXPECT_EQ(window.records[2].savePath, W(chosen));
  EXPECT_TRUE(window.records[2].savePathChosen);
  EXPECT_FALSE(fs::exists(m_temp.path + "/chosen/we")) << "a backslash is no folder";
  EXPECT_NE(ReadFile(Log()).find("bytes=4000-"), std::string::npos);
}

// The process-wide broker client outlives each worker: the stop test a
// worker gave it must not call into the deleted worker (ASan shows a
// use-after-free otherwise).
TEST_F(DownloadWorker, BrokerStopTestGoesWithTheWorker) {
  StartServer();
  TempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  {
    BrokerClient broker(QUENSVC);
    window.AddFile(Url("/files/small.bin"), "small.bin", static_cast<std::int64_t>(small.size()));
    window.Run(true, &broker);  // the worker is deleted at its end
    EXPECT_EQ(window.Status(0), STATUS_DONE);
    broker.StopLaunchedBroker(10000);
    // No broker listens now: the connect pauses, asking the stop test.
    EXPECT_FALSE(broker.Connect(1, 300));
  }
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(ReadFile(Save() + "/small.bin") == small);
}

// Requests the log shows for a path.
std::size_t RequestsFor(const std::string& log, const std::string& path) {
  std::size_t n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("\"path\":\"" + path + "\"") != std::string::npos) ++n;
  return n;
}

// A window whose loop runs a row behind: the worker's next file is chosen
// from what the worker last said of each file, never from an older row that
// came late, so a finished file is neither fetched nor reported again.
TEST_F(DownloadWorker, RowsAppliedLateNeverTakeAFileTwice) {
  StartServer();
  // Several progress rows before the end, so an older row is always behind.
  const std::string slow = "/~chunk_size=65536/~chunk_delay_ms=40/files/big.bin";
  WriteFile(Save() + "/whole.bin", small);
  window.option = EXISTING_RESUME;
  window.lateRows = true;
  window.AddFile(Url(slow), "big.bin", static_cast<std::int64_t>(big.size()));
  window.AddFile(Url("/files/small.bin"), "whole.bin", static_cast<std::int64_t>(small.size()));
  window.Run();
  EXPECT_TRUE(window.allDone);
  EXPECT_EQ(window.reports, (std::vector<int>{0, 1}));
  EXPECT_EQ(window.Status(0), STATUS_DONE);
  EXPECT_EQ(window.Status(1), STATUS_DONE);
  EXPECT_EQ(window.existsQuestions, 0);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(RequestsFor(log, slow), 1u);
  EXPECT_EQ(RequestsFor(log, "/files/small.bin"), 0u) << "whole on disk: no request";
  EXPECT_TRUE(ReadFile(Save() + "/big.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/whole.bin") == small);
}

// A Pause that comes just as the body's last byte is in hand: the file is
// whole, so it is done and reported, and the work's end follows. Where the
// body alone cannot tell its last byte (chunks, no size), the file stops
// with its bytes.
TEST_F(DownloadWorker, StopAtTheLastByteLeavesAWholeFileDone) {
  StartServer();
  const std::int64_t size = static_cast<std::int64_t>(small.size());
  struct Case {
    const char* what;
    const char* url;
    std::int64_t jobSize;
    bool stopped;  // the local file holds the first 1000 bytes
    bool done;
  } cases[] = {
      {"by length", "/files/small.bin", size, false, true},
      {"by length, a range", "/files/small.bin", size, true, true},
      {"chunked with the job's size", "/~chunked/files/small.bin", size, false, true},
      {"chunked range without a size", "/~chunked/files/small.bin", 0, true, true},
      {"chunked without any size", "/~chunked/files/small.bin", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = Save() + "/last.bin";
    fs::remove(local);
    if (c.stopped) WriteFile(local, small.substr(0, 1000));
    window.Reset();
    // The whole body comes in one read (block 8192): its first bytes are its
    // last. A resumed file is placed once before the request.
    int placed = 0;
    window.onKeepSavePath = [&](DLPModuleThread& worker) {
      if (++placed == (c.stopped ? 2 : 1)) worker.RequestCancel();
    };
    window.AddFile(Url(c.url), "last.bin", c.jobSize, c.stopped ? STATUS_STOPPED : STATUS_WAITING);
    window.Run(false, nullptr, [&](DLPModuleThread& worker) {
      worker.Wait();
      PumpFor(50);
    });
    window.onKeepSavePath = nullptr;
    EXPECT_EQ(window.Status(0), c.done ? STATUS_DONE : STATUS_STOPPED);
    EXPECT_EQ(window.reports, c.done ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(window.allDone, c.done) << "out of files: the end is posted whatever the stop";
    EXPECT_EQ(window.networkQuestions, 0);
    EXPECT_TRUE(ReadFile(local) == small);
  }
}

// A stopped file asks for the bytes past its end. A 416 that names our own
// size says the file is already whole; any other is a failed attempt that
// leaves the file alone.
TEST_F(DownloadWorker, RangePastTheEndIsWholeOnlyAtTheServersSize) {
  StartServer();
  const std::int64_t size = static_cast<std::int64_t>(small.size());
  struct Case {
    const char* what;
    std::string local;
    std::int64_t jobSize;
    bool done;
  } cases[] = {
      {"whole, no job size", small, 0, true},
      {"longer than the server's file", small + "extra", 0, false},
      {"the job names another size", small, size + 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = Save() + "/past.bin";
    WriteFile(local, c.local);
    window.Reset();
    window.AddFile(Url("/files/small.bin"), "past.bin", c.jobSize, STATUS_STOPPED);
    window.Run();
    EXPECT_EQ(window.Status(0), c.done ? STATUS_DONE : STATUS_FAILED);
    EXPECT_EQ(window.reports, c.done ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(window.networkQuestions, c.done ? 0 : 1);
    EXPECT_TRUE(ReadFile(local) == c.local);
  }
  EXPECT_EQ(RequestsFor(ReadFile(Log()), "/files/small.bin"), 3u);
  EXPECT_NE(ReadFile(Log()).find("\"status\":416"), std::string::npos);
}

// What stands at the save path and is no file on disk is never written: a
// FIFO would hold the worker until a reader came, a device would swallow
// the bytes of a file then marked done. Either is a failed attempt.
TEST_F(DownloadWorker, SaveTargetsThatAreNoFileFailWithoutHanging) {
  StartServer();
  const std::string fifo = Save() + "/fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = Save() + "/device.bin";
  fs::create_symlink("/dev/null", device);
  window.option = EXISTING_OVERWRITE;
  for (const char* name : {"fifo.bin", "device.bin"}) {
    SCOPED_TRACE(name);
    for (const std::int32_t status : {STATUS_WAITING, STATUS_STOPPED}) {
      window.Reset();
      window.AddFile(Url("/files/small.bin"), name, static_cast<std::int64_t>(small.size()), status);
      window.Run();
      EXPECT_EQ(window.Status(0), STATUS_FAILED);
      EXPECT_TRUE(window.reports.empty());
      EXPECT_EQ(window.networkQuestions, 1);
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(device));
}

namespace {

// --- Several files at once -------------------------------------------------------

// The lane cases run both ways a file is written: directly, and through the
// reference broker (the way of Windows Vista and later), started on demand
// in a runtime folder of its own and ended after the run.
class WriteWay {
public:
  explicit WriteWay(bool broker) {
    if (!broker) return;
    m_runtime = std::make_unique<TempFolder>();
    m_env = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_runtime->path.c_str());
    m_client = std::make_unique<BrokerClient>(QUENSVC);
  }
  ~WriteWay() {
    if (m_client) m_client->StopLaunchedBroker(10000);
  }
  bool Broker() const { return m_client != nullptr; }
  BrokerClient* Client() const { return m_client.get(); }
  const char* What() const { return m_client ? "through the broker" : "direct"; }

private:
  std::unique_ptr<TempFolder> m_runtime;
  std::unique_ptr<ScopedEnv> m_env;
  std::unique_ptr<BrokerClient> m_client;
};

// Holds the first `count` files whose bytes arrive until all of them have:
// only that many files under way at once get past it.
class FileBarrier {
public:
  explicit FileBarrier(std::size_t count) : m_count(count) {}
  void Arrive(std::int32_t index) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_seen.insert(index).second || m_seen.size() > m_count) return;
    if (m_seen.size() == m_count) {
      full = true;
      m_opened.notify_all();
      return;
    }
    // A safety limit only: one lane alone never fills the barrier.
    m_opened.wait_for(hold, std::chrono::seconds(30), [this] { return full.load(); });
  }
  std::atomic<bool> full{false};

private:
  const std::size_t m_count;
  std::mutex m_lock;
  std::condition_variable m_opened;
  std::set<std::int32_t> m_seen;
};

// Four lanes, with rows applied at once and a row late: four files are
// under way together, and every file is fetched once, whole, and reported
// once, with one end of work.
TEST_F(DownloadWorker, FourLanesFetchEveryFileOnce) {
  StartServer();
  const std::vector<std::size_t> sizes = {300000, 0, 70000, 1, 250001, 65536, 5000, 131073, 99, 40000};
  std::vector<std::string> bytes;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    bytes.push_back(RandomBytes(sizes[i], static_cast<unsigned>(i) + 30));
    WriteFile(Source() + "/m" + std::to_string(i) + ".bin", bytes.back());
  }
  for (const bool broker : {false, true})
  for (const bool lateRows : {false, true}) {
    SCOPED_TRACE(lateRows ? "rows applied late" : "rows applied at once");
    WriteWay way(broker);
    SCOPED_TRACE(way.What());
    TempFolder save;
    window.Reset();
    window.folder = save.path;
    window.lateRows = lateRows;
    window.lanes = 4;
    const std::string prefix = lateRows ? "/~chunk_size=8192/~chunk_delay_ms=5" : "/~chunk_size=8192";
    for (std::size_t i = 0; i < sizes.size(); ++i)
      window.AddFile(Url(prefix + "/files/m" + std::to_string(i) + ".bin"), "m" + std::to_string(i) + ".bin",
                     static_cast<std::int64_t>(sizes[i]));
    FileBarrier barrier(4);
    window.onKept = [&](std::int32_t index) { barrier.Arrive(index); };
    window.Run(way.Broker(), way.Client());
    window.onKept = nullptr;

    EXPECT_TRUE(barrier.full) << "four files were never under way together";
    EXPECT_TRUE(window.allDone);
    EXPECT_EQ(window.networkQuestions, 0);
    std::vector<int> reported = window.reports;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const std::string log = ReadFile(Log());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "m" + std::to_string(i) + ".bin";
      SCOPED_TRACE(name);
      EXPECT_EQ(window.Status(i), STATUS_DONE);
      EXPECT_TRUE(ReadFile(save.path + "/" + name) == bytes[i]);
      // One server for both ways: the direct run's request came first.
      EXPECT_EQ(RequestsFor(log, prefix + "/files/" + name), broker ? 2u : 1u);
    }
  }
}

// Four lanes that each find their file on disk: one existing-file question
// at a time, the others wait behind it, and each answer goes to the file it
// was asked about.
TEST_F(DownloadWorker, ExistingFileQuestionsOfFourLanesComeOneAtATime) {
  StartServer();
  struct Case {
    const char* name;
    int answer;
  } cases[] = {{"over.bin", EXISTING_OVERWRITE}, {"skip.bin", EXISTING_SKIP},
               {"resume.bin", EXISTING_RESUME},  {"again.bin", EXISTING_OVERWRITE}};
  for (const Case& c : cases) {
    WriteFile(Save() + "/" + c.name, big.substr(0, 1000));
    window.AddFile(Url("/files/big.bin"), c.name, static_cast<std::int64_t>(big.size()));
  }
  window.lanes = 4;
  window.holdExists = true;
  int answered = 0;
  bool othersQueued = true;
  window.Run(false, nullptr, [&](DLPModuleThread& worker) {
    EXPECT_TRUE(PumpUntil(
        [&] {
          if (!window.heldExists.empty()) {
            // Every other lane with its file on disk waits behind the open question.
            if (worker.GetQueuedQuestions() < 3 - answered) return false;
            othersQueued = othersQueued && window.existsQuestions == answered + 1;
            const wxCommandEvent question = window.heldExists.front();
            window.heldExists.erase(window.heldExists.begin());
            const auto* record = static_cast<const DownloadFileRecord*>(GetTransferRecord(question));
            int code = EXISTING_CLOSED;
            for (const Case& c : cases)
              if (record->name == c.name) code = c.answer;
            EXPECT_TRUE(worker.AnswerFileExists(code, wxString()));
            ++answered;
          }
          return window.allDone;
        },
        60000));
  });
  EXPECT_EQ(answered, 4);
  EXPECT_TRUE(othersQueued);
  EXPECT_EQ(window.existsQuestions, 4);
  const std::int32_t expected[] = {STATUS_DONE, STATUS_SKIPPED, STATUS_DONE, STATUS_DONE};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(window.Status(i), expected[i]) << cases[i].name;
  EXPECT_TRUE(ReadFile(Save() + "/over.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/skip.bin") == big.substr(0, 1000));
  EXPECT_TRUE(ReadFile(Save() + "/resume.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/again.bin") == big);
}

// Two files of the job with one save name: the second lane waits until the
// first has written it, then overwrites it as the next file would; the
// bytes of the two never mix.
TEST_F(DownloadWorker, TwoLanesNeverWriteOnePathAtOnce) {
  StartServer();
  const std::string first = RandomBytes(400000, 51), second = RandomBytes(400000, 52);
  WriteFile(Source() + "/first.bin", first);
  WriteFile(Source() + "/second.bin", second);
  window.option = EXISTING_OVERWRITE;
  window.lanes = 2;
  for (const bool broker : {false, true}) {
    WriteWay way(broker);
    SCOPED_TRACE(way.What());
    TempFolder save;
    window.Reset();
    window.folder = save.path;
    // The first comes slowly: written at once, the second's bytes would be
    // overwritten by the first's that come after them.
    window.AddFile(Url("/~chunk_size=8192/~chunk_delay_ms=10/files/first.bin"), "same.bin", 400000);
    window.AddFile(Url("/files/second.bin"), "same.bin", 400000);
    window.Run(way.Broker(), way.Client());
    EXPECT_TRUE(window.allDone);
    EXPECT_EQ(window.Status(0), STATUS_DONE);
    EXPECT_EQ(window.Status(1), STATUS_DONE);
    EXPECT_TRUE(ReadFile(save.path + "/same.bin") == second);
  }
}

// A second lane reaches the file the first lane writes through a save-as
// answer spelled another way. It waits until the first has written it and
// then writes it whole: the file holds one body, never a mix of two.
TEST_F(DownloadWorker, TwoSpellingsOfOneFileAreNeverWrittenAtOnce) {
  StartServer();
  const std::string first = RandomBytes(400000, 53), second = RandomBytes(400000, 54);
  WriteFile(Source() + "/first.bin", first);
  WriteFile(Source() + "/second.bin", second);
  const std::string cwd = fs::current_path().string();
  struct Spelling {
    const char* what;
    std::function<std::string(const std::string& folder)> path;
  } spellings[] = {
      {"a dot folder", [](const std::string& f) { return f + "/./same.bin"; }},
      {"a folder and its parent", [](const std::string& f) { return f + "/sub/../same.bin"; }},
      {"a doubled separator", [](const std::string& f) { return f + "//same.bin"; }},
      {"relative to the current folder",
       [&](const std::string& f) { return fs::relative(f + "/same.bin", cwd).string(); }},
      {"a symbolic link", [](const std::string& f) { return f + "/link.bin"; }},
      {"a hard link", [](const std::string& f) { return f + "/hard.bin"; }},
  };
  for (const bool broker : {false, true})
  for (const Spelling& spelling : spellings) {
    SCOPED_TRACE(spelling.what);
    WriteWay way(broker);
    SCOPED_TRACE(way.What());
    TempFolder save;
    window.Reset();
    window.folder = save.path;
    window.lanes = 2;
    fs::create_directories(save.path + "/sub");
    WriteFile(save.path + "/same.bin", "an older file");
    WriteFile(save.path + "/other.bin", "another older file");
    fs::create_symlink("same.bin", save.path + "/link.bin");
    fs::create_hard_link(save.path + "/same.bin", save.path + "/hard.bin");
    const std::string answer = spelling.path(save.path);
    // The broker takes absolute paths only (it runs in a folder of its own).
    if (way.Broker() && answer[0] != '/') continue;
    window.existsAnswer = [&](const DownloadFileRecord& r, wxString& path) {
      if (r.name == "same.bin") return EXISTING_OVERWRITE;
      path = W(answer);
      return EXISTING_SAVE_AS;
    };
    // The first comes slowly, the second after a pause: written at once,
    // the second's bytes would land while the first is half-way.
    window.AddFile(Url("/~chunk_size=8192/~chunk_delay_ms=10/files/first.bin"), "same.bin", 400000);
    window.AddFile(Url("/~delay_ms=150/files/second.bin"), "other.bin", 400000);
    window.Run(way.Broker(), way.Client());
    EXPECT_TRUE(window.allDone);
    EXPECT_EQ(window.Status(0), STATUS_DONE);
    EXPECT_EQ(window.Status(1), STATUS_DONE);
    const std::string held = ReadFile(save.path + "/same.bin");
    EXPECT_TRUE(held == first || held == second) << "a mix of two bodies";
    EXPECT_EQ(ReadFile(save.path + "/other.bin"), "another older file");
  }
}

// Four lanes share the one broker connection: every file is written whole
// through it, and the connection goes only when the last lane lets go.
TEST_F(DownloadWorker, FourLanesWriteThroughOneBroker) {
  StartServer();
  TempFolder runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  std::vector<std::string> bytes;
  {
    BrokerClient broker(QUENSVC);
    for (std::size_t i = 0; i < 6; ++i) {
      bytes.push_back(RandomBytes(150000 + 7 * i, static_cast<unsigned>(i) + 70));
      const std::string name = "b" + std::to_string(i) + ".bin";
      WriteFile(Source() + "/" + name, bytes.back());
      window.AddFile(Url("/~chunk_size=16384/~chunk_delay_ms=2/files/" + name), "deep/" + name,
                     static_cast<std::int64_t>(bytes.back().size()));
    }
    window.lanes = 4;
    FileBarrier barrier(4);
    window.onKept = [&](std::int32_t index) { barrier.Arrive(index); };
    window.Run(true, &broker);
    window.onKept = nullptr;
    EXPECT_TRUE(barrier.full) << "four files were never under way together";
    EXPECT_FALSE(broker.IsConnected());
    broker.StopLaunchedBroker(10000);
  }
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(window.allDone);
  EXPECT_EQ(window.networkQuestions, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
    EXPECT_TRUE(ReadFile(Save() + "/deep/b" + std::to_string(i) + ".bin") == bytes[i]) << i;
  }
}

// The broker goes away while one lane writes and the other waits on a slow
// server; the writing lane's retry starts the broker again and opens its
// file first on the new connection, where it gets the number the waiting
// lane's file had on the old one. The waiting lane's next block must not
// land in that file: every file ends equal to its body.
TEST_F(DownloadWorker, BrokerReplacedUnderAWaitingLaneKeepsEachFileItsOwn) {
  StartServer();
  TempFolder runtime;
  const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path.c_str());
  const std::string waiting = RandomBytes(3 * 16384, 61), writing = RandomBytes(400000, 62);
  WriteFile(Source() + "/waiting.bin", waiting);
  WriteFile(Source() + "/writing.bin", writing);
  // The waiting file opens first (its first chunk after 3 s), then the
  // delayed small one, then the writing file (about 3 s long); the waiting
  // file's next chunk comes after the writing one has been opened again on
  // the new connection, and before it ends.
  window.AddFile(Url("/~chunk_size=16384/~chunk_delay_ms=3000/files/waiting.bin"), "waiting.bin",
                 static_cast<std::int64_t>(waiting.size()));
  window.AddFile(Url("/~delay_ms=3500/files/small.bin"), "small.bin", static_cast<std::int64_t>(small.size()));
  window.AddFile(Url("/~chunk_size=8192/~chunk_delay_ms=60/files/writing.bin"), "writing.bin",
                 static_cast<std::int64_t>(writing.size()));
  window.lanes = 2;
  window.networkAnswer = [] { return ANSWER_RETRY; };
  BrokerClient broker(QUENSVC);
  auto sizeOf = [&](const char* name) {
    std::error_code ignored;
    const auto n = fs::file_size(Save() + "/" + name, ignored);
    return ignored ? 0 : static_cast<std::size_t>(n);
  };
  bool stopped = false;
  window.Run(true, &broker, [&](DLPModuleThread&) {
    ASSERT_TRUE(PumpUntil([&] { return sizeOf("waiting.bin") >= 16384 && sizeOf("writing.bin") >= 40000; }, 30000));
    stopped = broker.StopLaunchedBroker(10000);
    EXPECT_TRUE(PumpUntil([&] { return window.allDone; }, 60000)) << "the worker never finished";
  });
  broker.StopLaunchedBroker(10000);
  EXPECT_TRUE(stopped);
  EXPECT_GE(window.networkQuestions, 1);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(window.Status(i), STATUS_DONE) << i;
  EXPECT_TRUE(ReadFile(Save() + "/waiting.bin") == waiting);
  EXPECT_TRUE(ReadFile(Save() + "/small.bin") == small);
  EXPECT_TRUE(ReadFile(Save() + "/writing.bin") == writing);
}

// A network question and an existing-file question of two lanes: never
// both open; the second waits for the first to be answered.
TEST_F(DownloadWorker, NetworkAndExistingFileQuestionsOfTwoLanesNeverStack) {
  StartServer();
  WriteFile(Save() + "/there.bin", small);
  window.lanes = 2;
  window.holdExists = true;
  window.holdNetwork = true;
  // The first answer is cut after 1000 bytes; the retry gets the whole file.
  window.AddFile(Url("/~close_after=1000/~times=1/files/big.bin"), "cut.bin", static_cast<std::int64_t>(big.size()));
  window.AddFile(Url("/files/big.bin"), "there.bin", static_cast<std::int64_t>(big.size()));
  std::size_t mostOpen = 0;
  int answered = 0;
  window.Run(false, nullptr, [&](DLPModuleThread& worker) {
    EXPECT_TRUE(PumpUntil(
        [&] {
          mostOpen = std::max(mostOpen, window.heldExists.size() + window.heldNetwork.size());
          if (answered == 0 && (!window.heldExists.empty() || !window.heldNetwork.empty())) {
            // The other lane's question waits behind the open one.
            if (worker.GetQueuedQuestions() < 1) return false;
          }
          if (!window.heldNetwork.empty()) {
            window.heldNetwork.pop_front();
            EXPECT_TRUE(worker.AnswerNetworkError(ANSWER_RETRY));
            ++answered;
          } else if (!window.heldExists.empty()) {
            window.heldExists.pop_front();
            EXPECT_TRUE(worker.AnswerFileExists(EXISTING_OVERWRITE, wxString()));
            ++answered;
          }
          return window.allDone;
        },
        60000));
  });
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(mostOpen, 1u);
  EXPECT_EQ(window.networkQuestions, 1);
  EXPECT_EQ(window.existsQuestions, 1);
  EXPECT_EQ(window.Status(0), STATUS_DONE);
  EXPECT_EQ(window.Status(1), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/cut.bin") == big);
  EXPECT_TRUE(ReadFile(Save() + "/there.bin") == big);
}

// One lane moves megabytes a second and is cut; its network question stays
// open while the other lane moves about 80 KB a second. From the
// question on, the rate line adds only what still moves.
TEST_F(DownloadWorker, RateOfALaneWithItsQuestionOpenLeavesTheSum) {
  StartServer();
  const std::string fast = RandomBytes(8000000, 71), slow = RandomBytes(600000, 72);
  WriteFile(Source() + "/fast.bin", fast);
  WriteFile(Source() + "/slow.bin", slow);
  window.lanes = 2;
  window.holdNetwork = true;
  window.AddFile(Url("/~chunk_size=262144/~chunk_delay_ms=50/~close_after=4000000/files/fast.bin"), "fast.bin",
                 static_cast<std::int64_t>(fast.size()));
  window.AddFile(Url("/~chunk_size=4096/~chunk_delay_ms=50/files/slow.bin"), "slow.bin",
                 static_cast<std::int64_t>(slow.size()));
  std::size_t atQuestion = 0;
  window.Run(false, nullptr, [&](DLPModuleThread& worker) {
    ASSERT_TRUE(PumpUntil([&] { return !window.heldNetwork.empty(); }, 30000));
    atQuestion = window.rowsWithRate.size();
    // Rates come about every second: the slow lane's own ones.
    EXPECT_TRUE(PumpUntil([&] { return window.rowsWithRate.size() >= atQuestion + 3; }, 30000));
    window.heldNetwork.clear();
    EXPECT_TRUE(worker.AnswerNetworkError(ANSWER_GIVE_UP));
    EXPECT_TRUE(PumpUntil([&] { return window.allDone; }, 60000));
  });
  const auto megabytes = [](const std::string& rate) { return rate.find("MB") != std::string::npos; };
  const std::vector<std::string>& rates = window.rowsWithRate;
  ASSERT_GE(rates.size(), atQuestion + 3);
  EXPECT_TRUE(std::any_of(rates.begin(), rates.begin() + static_cast<std::ptrdiff_t>(atQuestion), megabytes))
      << "the fast lane's rate was never in the sum";
  // The first may have been summed just before the question.
  for (std::size_t i = atQuestion + 1; i < rates.size(); ++i) EXPECT_FALSE(megabytes(rates[i])) << rates[i];
  EXPECT_EQ(window.Status(0), STATUS_FAILED);
  EXPECT_EQ(window.Status(1), STATUS_DONE);
  EXPECT_TRUE(ReadFile(Save() + "/slow.bin") == slow);
}

// A Pause while four files are part-way: every lane ends at once, each file
// keeps its bytes as stopped; the next start continues each with a range,
// and every file ends equal to its source.
TEST_F(DownloadWorker, PauseStopsEveryLaneAndTheRestartResumesEachFile) {
  StartServer();
  std::vector<std::string> bytes;
  const std::string slow = "/~chunk_size=8192/~chunk_delay_ms=20/files/";
  for (std::size_t i = 0; i < 4; ++i) {
    bytes.push_back(RandomBytes(400000, static_cast<unsigned>(i) + 90));
    WriteFile(Source() + "/p" + std::to_string(i) + ".bin", bytes.back());
  }
  window.lanes = 4;
  for (const bool broker : {false, true}) {
    WriteWay way(broker);
    SCOPED_TRACE(way.What());
    TempFolder save;
    window.Reset();
    window.existsQuestions = 0;
    window.folder = save.path;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bin";
      window.AddFile(Url(slow + name), name, 400000);
    }
    FileBarrier barrier(4);
    window.onKept = [&](std::int32_t index) { barrier.Arrive(index); };
    std::chrono::steady_clock::time_point pausedAt{}, ended{};
    window.Run(way.Broker(), way.Client(), [&](DLPModuleThread& worker) {
      ASSERT_TRUE(PumpUntil([&] { return barrier.full.load(); }, 30000));
      PumpFor(100);  // into the bodies
      pausedAt = std::chrono::steady_clock::now();
      worker.RequestCancel();
      worker.Wait();
      ended = std::chrono::steady_clock::now();
    });
    window.onKept = nullptr;
    // A bound far below the connection's time-outs, not a measurement.
    EXPECT_LT(ended - pausedAt, std::chrono::seconds(5));
    EXPECT_FALSE(window.allDone);
    EXPECT_TRUE(window.reports.empty());
    EXPECT_EQ(window.networkQuestions, 0);
    std::vector<std::int64_t> held;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(window.Status(i), STATUS_STOPPED) << i;
      held.push_back(window.records[i].done);
      EXPECT_GT(held.back(), 0) << i;
      EXPECT_LT(held.back(), 400000) << i;
      EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(save.path + "/p" + std::to_string(i) + ".bin")),
                held.back());
    }

    window.Run(way.Broker(), way.Client());
    EXPECT_TRUE(window.allDone);
    EXPECT_EQ(window.existsQuestions, 0);
    const std::string log = ReadFile(Log());
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bin";
      SCOPED_TRACE(name);
      EXPECT_EQ(window.Status(i), STATUS_DONE);
      EXPECT_TRUE(ReadFile(save.path + "/" + name) == bytes[i]);
      // One server for both ways: the direct run's two requests came first.
      EXPECT_EQ(RequestsFor(log, slow + name), broker ? 4u : 2u);
      EXPECT_NE(log.find("bytes=" + std::to_string(held[i]) + "-"), std::string::npos);
    }
    EXPECT_EQ(window.reports.size(), 4u);
  }
}

}  // namespace
