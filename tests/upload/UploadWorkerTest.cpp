// The upload worker against the reference server on loopback, with a host
// that applies rows the way the window does and answers its questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>

#include <wx/app.h>
#include <wx/utils.h>

#include "TestCertificates.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "json/JsonReader.h"
#include "net/TlsSession.h"
#include "support/ReferenceServer.h"
#include "support/TestEnv.h"
#include "upload/ULPModuleThread.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that differ from piece to piece, so a shifted or doubled piece shows.
void WriteFile(const std::string& path, std::int64_t size, int seed = 1) {
  std::string data(static_cast<std::size_t>(size), '\0');
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed);
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Each 4-byte word holds its own offset: a byte shifted, doubled, dropped or
// zeroed anywhere shows.
void WriteOffsetFile(const std::string& path, std::int64_t size) {
  std::string data(static_cast<std::size_t>(size), '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i / 4) >> (8 * (i % 4)));
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The window's side for the worker: records, settings and post data, rows
// applied by index as the window applies them, questions answered.
class TestHost : public wxEvtHandler, public UploadWorkerHost {
public:
  TestHost() {
    Bind(EVT_TRANSFER_ROW, [this](wxCommandEvent& e) {
      TransferRowText row;
      ASSERT_TRUE(row.Read(e.GetString()));
      rows.push_back(row);
      std::lock_guard<std::mutex> hold(lock);
      for (UploadFileRecord& r : records)
        if (r.index == row.dataIndex) {
          r.status = row.status;
          r.done = row.sendSize;
        }
    });
    Bind(EVT_TRANSFER_NETWORK_ERROR, [this](wxCommandEvent& e) {
      ++questions;
      if (holdQuestions) {
        held.push_back(e);
        return;
      }
      if (worker && worker->GetNetworkQuestion().IsWaitingFor(e)) worker->AnswerNetworkError(networkAnswer);
    });
    Bind(EVT_TRANSFER_REPORT, [this](wxCommandEvent& e) { reports.emplace_back(e.GetInt(), e.GetString()); });
    Bind(EVT_TRANSFER_ALL_DONE, [this](wxCommandEvent&) { ++allDone; });
  }

  // The page is on the action's site unless given: its cookie goes there.
  void AddFile(const wxString& action, const std::string& path, std::int64_t size,
               const wxString& url = wxString()) {
    UploadFileRecord r;
    r.url = url.empty() ? action.Left(static_cast<std::size_t>(action.find('/', action.find("://") + 3))) + "/page.html"
                        : url;
    r.action = action;
    r.path = W(path);
    r.size = size;
    r.cookie = "sid=1";
    r.charset = "UTF-8";
    r.targetPath = "/in";
    r.index = static_cast<std::int32_t>(records.size());
    records.push_back(r);
  }

  bool NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) override {
    std::lock_guard<std::mutex> hold(lock);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const UploadFileRecord& r = records[listOrder.empty() ? i : static_cast<std::size_t>(listOrder[i])];
      if (settled.count(r.index) || !r.IsUnfinished()) continue;
      record = r;
      if (record.status == STATUS_TRANSFERRING) record.status = STATUS_STOPPED;
      taken.push_back(r.index);
      return true;
    }
    return false;
  }
  void SetServerName(const UploadFileRecord& record, const wxString& name) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      records[static_cast<std::size_t>(record.index)].serverName = name;
    }
    if (onNamed) onNamed(record);
  }
  void SetResult(const UploadFileRecord& record, const UploadFileResult& result) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      records[static_cast<std::size_t>(record.index)].result = result;
    }
    if (onAccepted) onAccepted(record);
  }
  std::vector<std::pair<wxString, wxString>> GetPostData(std::int32_t) override { return postData; }
  UploadRequestSettings GetRequestSettings(std::int32_t) override { return settings; }

  // Runs a worker to its end (a safety limit only), handling its events.
  void Run(std::int32_t pieceSize = static_cast<std::int32_t>(2 * kMiB), std::int32_t bufferSize = 8192,
           const std::function<void()>& whileRunning = nullptr) {
    worker = std::make_unique<ULPModuleThread>(this, *this, pieceSize, bufferSize);
    worker->SetConcurrentFiles(lanes);
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (worker->IsAlive() && std::chrono::steady_clock::now() < end) {
      wxAppConsole::GetInstance()->ProcessPendingEvents();
      if (whileRunning) whileRunning();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (worker->IsAlive()) worker->RequestStop();
    worker->Wait();
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    worker.reset();
  }

  std::int32_t Status(std::size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return records[i].status;
  }

  std::mutex lock;
  std::vector<UploadFileRecord> records;
  UploadRequestSettings settings;
  std::vector<std::pair<wxString, wxString>> postData;
  std::unique_ptr<ULPModuleThread> worker;
  // Called on the worker's thread: after a getFileInfo answer named the
  // file, and after each accepted piece.
  std::function<void(const UploadFileRecord&)> onNamed;
  std::function<void(const UploadFileRecord&)> onAccepted;
  int networkAnswer = ANSWER_RETRY;
  // Network questions kept unanswered for the test to answer.
  bool holdQuestions = false;
  std::list<wxCommandEvent> held;
  int lanes = 1;
  // The rows in list order, by index (empty: job order), as moved up and down.
  std::vector<std::int32_t> listOrder;
  // Every file handed out, in the order asked for.
  std::vector<std::int32_t> taken;
  int questions = 0;
  int allDone = 0;
  std::vector<TransferRowText> rows;
  std::vector<std::pair<int, wxString>> reports;
};

// One request of the server's log.
struct LoggedRequest {
  JsonValue json;
  std::string Field(const std::string& name) const {
    const JsonValue& fields = json["fields"];
    for (std::size_t i = 0; i < fields.Size(); ++i)
      if (fields[i][std::size_t{0}].AsText() == name) return fields[i][1].AsText();
    return "(absent)";
  }
  bool HasField(const std::string& name) const { return Field(name) != "(absent)"; }
  std::string Action() const { return Field("_action"); }
  std::int64_t FileBytes() const { return std::stoll(json["file"]["bytes"].AsText()); }
  std::string Header(const std::string& name) const { return json["headers"][name].AsText(); }
};

std::vector<LoggedRequest> UploadRequests(const ReferenceServer& server) {
  std::vector<LoggedRequest> out;
  for (const std::string& line : server.LogLines()) {
    LoggedRequest r;
    JsonReader reader;
    if (!reader.Parse(line, r.json) || r.json["page"].AsText() != "upload") continue;
    out.push_back(r);
  }
  return out;
}

class UploadWorker : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.IsUp());
    char templ[] = "/tmp/quen-upload-src-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    src = templ;
  }
  void TearDown() override { fs::remove_all(src); }

  std::string Src(const std::string& name) const { return src + "/" + name; }
  std::string Stored(const std::string& name) const { return server.store + "/in/" + name; }
  wxString Action(const std::string& switches = "") const { return W(server.Url(switches + "/upload")); }

  ReferenceServer server;
  std::string src;
  TestHost host;
};

TEST_F(UploadWorker, SendsPiecesWithEveryFieldAndExactLengths) {
  WriteFile(Src("a.bin"), 5 * kMiB);
  WriteFile(Src("empty.bin"), 0);
  host.AddFile(Action(), Src("a.bin"), 5 * kMiB);
  host.AddFile(Action(), Src("empty.bin"), 0);
  host.settings.userAgent = "QuenTest/1";
  host.postData = {{"sid", "7"}, {"mode", "test"}};
  host.Run();

  EXPECT_EQ(host.allDone, 1);
  EXPECT_EQ(host.questions, 0);
  EXPECT_EQ(host.Status(0), STATUS_DONE);
  EXPECT_EQ(host.Status(1), STATUS_DONE);
  ASSERT_TRUE(fs::exists(Stored("a.bin")));
  EXPECT_TRUE(ReadAll(Stored("a.bin")) == ReadAll(Src("a.bin")));
  ASSERT_TRUE(fs::exists(Stored("empty.bin")));
  EXPECT_EQ(fs::file_size(Stored("empty.bin")), 0u);
  ASSERT_EQ(host.reports.size(), 2u);
  EXPECT_EQ(host.reports[0], std::make_pair(0, wxString("_quenul_complete")));
  EXPECT_EQ(host.reports[1], std::make_pair(1, wxString("_quenul_complete")));

  std::vector<std::pair<std::string, std::int64_t>> pieces;  // file name, bytes
  for (const LoggedRequest& r : UploadRequests(server)) {
    SCOPED_TRACE(r.Action() + " " + r.Field("_filename"));
    // Content-Length is the body that came.
    EXPECT_EQ(r.Header("Content-Length"), r.json["body_bytes"].AsText());
    EXPECT_FALSE(r.json["cut"].AsBool());
    EXPECT_EQ(r.Header("Cookie"), "sid=1");
    EXPECT_EQ(r.Header("User-Agent"), "QuenTest/1");
    EXPECT_EQ(r.Header("Content-Type"), "multipart/form-data; boundary=--------QUENDAL");
    EXPECT_EQ(r.Field("_folder"), "/in");
    EXPECT_EQ(r.Field("sid"), "7");
    EXPECT_EQ(r.Field("mode"), "test");
    EXPECT_FALSE(r.HasField("_newname"));  // new files, resume off
    if (r.Action() == "attachFile") {
      pieces.emplace_back(r.Field("_filename"), r.FileBytes());
      EXPECT_EQ(r.Field("_filesize"), r.Field("_filename") == "a.bin" ? "5242880" : "0");
      // The name only: the folders are the user's own business.
      EXPECT_EQ(r.json["file"]["filename"].AsText(), r.Field("_filename"));
    } else {
      EXPECT_EQ(r.Action(), "getFileInfo");
    }
  }
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"a.bin", 2 * kMiB}, {"a.bin", 2 * kMiB}, {"a.bin", 1 * kMiB}, {"empty.bin", 0}};
  EXPECT_EQ(pieces, expected);

  // The result of the last accepted answer, for the per-file report.
  const UploadFileResult& result = host.records[0].result;
  EXPECT_EQ(result.texts[0], "0000");
  EXPECT_EQ(result.texts[1], "5242880");
  EXPECT_EQ(result.texts[2], "100");
  EXPECT_FALSE(result.texts[3].empty());  // session
  EXPECT_EQ(result.texts[4], "3");        // third piece
  EXPECT_EQ(result.texts[5], "a.bin");
  EXPECT_EQ(result.texts[6], "a.bin");
  EXPECT_EQ(result.texts[7], "5242880");
  EXPECT_EQ(result.texts[8], "/in");
  EXPECT_EQ(result.texts[9], "a.bin");  // the client path the server saw: the name only
  EXPECT_EQ(result.texts[10], "/in/a.bin");
  EXPECT_EQ(host.records[0].serverName, "a.bin");
  // Progress rows come while bytes flow, never past the file.
  for (const TransferRowText& row : host.rows) EXPECT_LE(row.sendSize, row.fileSize);
}

// The server already holds the first 3 MiB: one request carries the rest,
// asked for by the file's name (resume setting) or by its server name (a
// file stopped part-way).
TEST_F(UploadWorker, ResumesWhatTheServerHolds) {
  struct Case {
    const char* name;
    bool resumeSetting;
    std::int32_t status;
    const char* serverName;
  } cases[] = {
      {"resume setting", true, STATUS_WAITING, ""},
      {"stopped file with its server name", false, STATUS_STOPPED, "a.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer local;
    ASSERT_TRUE(local.IsUp());
    WriteFile(Src("a.bin"), 5 * kMiB);
    fs::create_directories(local.store + "/in");
    const std::string whole = ReadAll(Src("a.bin"));
    std::ofstream(local.store + "/in/a.bin", std::ios::binary).write(whole.data(), 3 * kMiB);

    TestHost h;
    h.AddFile(W(local.Url("/upload")), Src("a.bin"), 5 * kMiB);
    h.records[0].status = c.status;
    h.records[0].serverName = c.serverName;
    h.settings.resume = c.resumeSetting;
    h.Run();

    EXPECT_EQ(h.Status(0), STATUS_DONE);
    EXPECT_TRUE(ReadAll(local.store + "/in/a.bin") == whole);
    const std::vector<LoggedRequest> requests = UploadRequests(local);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Field("_newname"), "a.bin");
    EXPECT_EQ(requests[1].Action(), "attachFile");
    EXPECT_EQ(requests[1].FileBytes(), 2 * kMiB);
    // Sent counts from what the server held.
    ASSERT_FALSE(h.rows.empty());
    EXPECT_GE(h.rows.front().sendSize, 3 * kMiB);
  }
}

// A piece cut before any answer on a kept connection may only have met a
// server closing it idle: the server is asked where the file stands and
// the rest goes once more without a question. A second cut, or a cut on a
// new connection, is asked about; retried, the file ends whole; given up,
// failed. After every cut piece the next request asks the offset: no piece
// is ever appended twice.
TEST_F(UploadWorker, CutPiecesGoAgainOnceOnKeptConnectionsThenAsk) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    const char* switches;  // on the first file's page; request 1 is getFileInfo
    int answer;
    int questions;
    std::int32_t status;
  } cases[] = {
      {"cut mid-piece", {}, "/~close_after=1000000/~skip=1/~times=1", ANSWER_RETRY, 0, STATUS_DONE},
      {"dropped unread", {}, "/~drop/~skip=1/~times=1", ANSWER_RETRY, 0, STATUS_DONE},
      // Requests 2 and 4 are pieces, 3 the getFileInfo between them.
      {"cut twice, retried", {}, "/~close_after=1000000/~skip=1/~times=3", ANSWER_RETRY, 1, STATUS_DONE},
      {"cut twice, given up", {}, "/~close_after=1000000/~skip=1/~times=3", ANSWER_GIVE_UP, 1, STATUS_FAILED},
      {"cut on a new connection", {"--no-keep-alive"}, "/~close_after=1000000/~skip=1/~times=1", ANSWER_RETRY, 1,
       STATUS_DONE},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer local(c.serverArgs);
    ASSERT_TRUE(local.IsUp());
    WriteFile(Src("a.bin"), 3 * kMiB, seed++);
    WriteFile(Src("b.bin"), 100000, seed++);
    TestHost h;
    h.AddFile(W(local.Url(std::string(c.switches) + "/upload")), Src("a.bin"), 3 * kMiB);
    h.AddFile(W(local.Url("/upload")), Src("b.bin"), 100000);
    h.networkAnswer = c.answer;
    h.Run();

    EXPECT_EQ(h.questions, c.questions);
    EXPECT_EQ(h.Status(0), c.status);
    EXPECT_EQ(h.Status(1), STATUS_DONE);
    EXPECT_EQ(h.allDone, 1);
    if (c.status == STATUS_DONE) {
      EXPECT_TRUE(ReadAll(local.store + "/in/a.bin") == ReadAll(Src("a.bin")));
    }
    EXPECT_TRUE(ReadAll(local.store + "/in/b.bin") == ReadAll(Src("b.bin")));
    // Only finished files are reported.
    ASSERT_FALSE(h.reports.empty());
    EXPECT_EQ(h.reports.back().first, 1);
    EXPECT_EQ(h.reports.size(), c.status == STATUS_DONE ? 2u : 1u);
    const std::vector<LoggedRequest> requests = UploadRequests(local);
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
      if (requests[i].json["cut"].AsBool()) {
        EXPECT_EQ(requests[i + 1].Action(), "getFileInfo") << "request " << i + 1;
      }
    }
  }
}

// Interim answers before the final one (102, 103 Early Hints) are read and
// skipped: getFileInfo and every piece go as with none, on one connection.
// 101 would switch protocols: the exchange fails.
TEST_F(UploadWorker, InterimAnswersAreSkipped) {
  struct Case {
    const char* name;
    const char* switches;
    int questions;
    std::int32_t status;
  } cases[] = {
      {"103", "/~interim=103", 0, STATUS_DONE},
      {"102 and 103", "/~interim=102:103", 0, STATUS_DONE},
      {"101", "/~interim=101", 1, STATUS_FAILED},
  };
  int seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "interim" + std::to_string(seed) + ".bin";
    WriteFile(Src(name), 3 * kMiB, seed++);
    TestHost h;
    h.AddFile(Action(c.switches), Src(name), 3 * kMiB);
    h.networkAnswer = ANSWER_GIVE_UP;
    h.Run();
    EXPECT_EQ(h.questions, c.questions);
    EXPECT_EQ(h.Status(0), c.status);
    if (c.status == STATUS_DONE) {
      EXPECT_TRUE(ReadAll(Stored(name)) == ReadAll(Src(name)));
    }
  }
  int reused = 0;
  for (const LoggedRequest& r : UploadRequests(server)) reused += r.json["reused"].AsBool();
  // Each file that went: getFileInfo on a new connection, its two pieces
  // on the kept one.
  EXPECT_EQ(reused, 2 * 2);
}

// Files that cannot be sent fail on their own; the others go.
TEST_F(UploadWorker, RefusedMissingAndShortFilesFailWhileOthersUpload) {
  WriteFile(Src("first.bin"), 300000, 1);
  WriteFile(Src("refused.bin"), 300000, 2);
  WriteFile(Src("short.bin"), 1000, 3);
  WriteFile(Src("last.bin"), 300000, 4);
  host.AddFile(Action(), Src("first.bin"), 300000);
  host.AddFile(Action("/~refuse"), Src("refused.bin"), 300000);
  host.AddFile(Action(), Src("missing.bin"), 300000);
  host.AddFile(Action(), Src("short.bin"), 5000);  // the job announces more than the file holds
  host.AddFile(Action(), Src("last.bin"), 300000);
  host.Run(64 * 1024);

  EXPECT_EQ(host.allDone, 1);
  EXPECT_EQ(host.questions, 0);
  const std::int32_t expected[] = {STATUS_DONE, STATUS_FAILED, STATUS_FAILED, STATUS_FAILED, STATUS_DONE};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(host.Status(i), expected[i]) << i;
  EXPECT_TRUE(ReadAll(Stored("first.bin")) == ReadAll(Src("first.bin")));
  EXPECT_TRUE(ReadAll(Stored("last.bin")) == ReadAll(Src("last.bin")));

  int refusedPieces = 0;
  for (const LoggedRequest& r : UploadRequests(server)) {
    if (r.Action() != "attachFile") continue;
    // No byte of a missing or short file goes out.
    EXPECT_NE(r.Field("_filename"), "missing.bin");
    EXPECT_NE(r.Field("_filename"), "short.bin");
    if (r.Field("_filename") == "refused.bin") ++refusedPieces;
  }
  EXPECT_EQ(refusedPieces, ULPModuleThread::kMaxAttempts);
  ASSERT_EQ(host.reports.size(), 2u);
  EXPECT_EQ(host.reports[0].first, 0);
  EXPECT_EQ(host.reports[1].first, 4);
}

// Refusals are counted per piece: three of the same piece fail the file,
// while a piece accepted starts the count again, so a server that refuses
// each piece once still gets the whole file.
TEST_F(UploadWorker, ThreeRefusalsOfOnePieceFailTheFile) {
  constexpr std::int32_t kPiece = 64 * 1024;
  constexpr std::int64_t kSize = 3 * kPiece;  // three pieces
  struct Case {
    const char* name;
    std::string switches;
    std::int32_t status;
    int attachRequests;
  } cases[] = {
      {"every piece refused", "/~refuse", STATUS_FAILED, 3},
      {"first piece refused once", "/~refuse_once=0", STATUS_DONE, 4},
      {"each of three pieces refused once",
       "/~refuse_once=0:" + std::to_string(kPiece) + ":" + std::to_string(2 * kPiece), STATUS_DONE, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer local;
    ASSERT_TRUE(local.IsUp());
    WriteFile(Src("a.bin"), kSize, 5);
    WriteFile(Src("b.bin"), 1000, 6);
    TestHost h;
    h.AddFile(W(local.Url(c.switches + "/upload")), Src("a.bin"), kSize);
    h.AddFile(W(local.Url("/upload")), Src("b.bin"), 1000);
    h.Run(kPiece);

    EXPECT_EQ(h.questions, 0);
    EXPECT_EQ(h.allDone, 1);
    EXPECT_EQ(h.Status(0), c.status);
    EXPECT_EQ(h.Status(1), STATUS_DONE);
    int attach = 0, refused = 0;
    for (const LoggedRequest& r : UploadRequests(local)) {
      if (r.Action() != "attachFile" || r.Field("_filename") != "a.bin") continue;
      ++attach;
      refused += r.json["code"].AsText() == "1004";
    }
    EXPECT_EQ(attach, c.attachRequests);
    EXPECT_EQ(refused, c.status == STATUS_DONE ? c.attachRequests - 3 : 3);
    if (c.status == STATUS_DONE) {
      EXPECT_TRUE(ReadAll(local.store + "/in/a.bin") == ReadAll(Src("a.bin")));
      ASSERT_EQ(h.reports.size(), 2u);
      EXPECT_EQ(h.reports[0].first, 0);
    } else {
      ASSERT_EQ(h.reports.size(), 1u);
      EXPECT_EQ(h.reports[0].first, 1);
    }
  }
}

// A file that can never be sent fails before any request: the server never
// hears of it, and no network-error question is asked about it (its server
// drops every connection, so a request would bring one up).
TEST_F(UploadWorker, FilesThatCannotBeSentFailBeforeAnyRequest) {
  WriteFile(Src("target.bin"), 1000, 1);
  WriteFile(Src("short.bin"), 999, 2);
  WriteFile(Src("long.bin"), 1001, 3);
  fs::create_symlink(Src("gone.bin"), Src("dangling.bin"));
  ASSERT_EQ(::mkfifo(Src("fifo.bin").c_str(), 0600), 0);
  WriteFile(Src("good.bin"), 1000, 4);
  const char* cannot[] = {"missing.bin", "dangling.bin", "fifo.bin", "short.bin", "long.bin"};
  for (const char* name : cannot) host.AddFile(Action("/~drop"), Src(name), 1000);
  host.AddFile(Action(), Src("good.bin"), 1000);
  host.networkAnswer = ANSWER_GIVE_UP;  // today's code would loop on a retry
  host.Run();

  EXPECT_EQ(host.questions, 0);
  EXPECT_EQ(host.allDone, 1);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(host.Status(i), STATUS_FAILED) << cannot[i];
  EXPECT_EQ(host.Status(5), STATUS_DONE);
  const std::vector<LoggedRequest> requests = UploadRequests(server);
  ASSERT_EQ(requests.size(), 2u);  // getFileInfo and one piece of good.bin
  for (const LoggedRequest& r : requests) EXPECT_EQ(r.Field("_filename"), "good.bin");
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].first, 5);
}

// A file's cookie came with its page: a request to another site (another
// host or port, though the same server answers) goes without it, and an
// action on the page's own site in any case of its scheme gets it.
TEST_F(UploadWorker, CookiesGoOnlyToThePagesOwnSite) {
  struct Case {
    const char* name;
    std::string page;
    bool cookieSent;
  };
  const std::vector<Case> cases = {
      {"same.bin", server.Url("/page.html"), true},
      {"host.bin", server.Url("/page.html", "http", "localhost"), false},
      {"port.bin", "http://127.0.0.1:1/page.html", false},
      {"scheme.bin", server.Url("/page.html", "https"), false},
      {"upper.bin", "HTTP://127.0.0.1:" + std::to_string(server.port) + "/page.html", true},
  };
  for (const Case& c : cases) {
    WriteFile(Src(c.name), 100);
    host.AddFile(Action(), Src(c.name), 100, W(c.page));
  }
  host.Run();
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(host.Status(i), STATUS_DONE) << cases[i].name;
  std::size_t seen = 0;
  for (const LoggedRequest& r : UploadRequests(server)) {
    for (const Case& c : cases) {
      if (r.Field("_filename") != c.name) continue;
      ++seen;
      EXPECT_EQ(r.Header("Cookie"), c.cookieSent ? "sid=1" : "null") << c.name << " " << r.Action();
    }
  }
  EXPECT_EQ(seen, 2 * cases.size());
}

// The same pieces over TLS, against a server whose certificate a test CA signed.
TEST_F(UploadWorker, UploadsOverTls) {
  const TestCertificates& certs = TestCertificates::Get();
  ASSERT_TRUE(wxSetEnv("SSL_CERT_FILE", W(certs.caFile)));
  ReferenceServer tls({"--cert", certs.goodChain, "--key", certs.key});
  ASSERT_TRUE(tls.IsUp());
  WriteFile(Src("a.bin"), 3 * kMiB + 5);
  host.AddFile(W(tls.Url("/upload", "https")), Src("a.bin"), 3 * kMiB + 5);
  host.Run(static_cast<std::int32_t>(kMiB));
  EXPECT_EQ(host.Status(0), STATUS_DONE);
  EXPECT_EQ(host.questions, 0);
  EXPECT_TRUE(ReadAll(tls.store + "/in/a.bin") == ReadAll(Src("a.bin")));
  int pieces = 0;
  for (const LoggedRequest& r : UploadRequests(tls)) pieces += r.Action() == "attachFile";
  EXPECT_EQ(pieces, 4);
}


// Whether each upload request the server logged came on a resumed TLS session.
std::vector<bool> LoggedResumes(const ReferenceServer& tls) {
  std::vector<bool> out;
  for (const LoggedRequest& r : UploadRequests(tls)) {
    EXPECT_TRUE(r.json.HasMember("tls_resumed"));
    out.push_back(r.json["tls_resumed"].AsBool());
  }
  return out;
}

// Every upload request after the first full handshake: the pieces of a file
// and the file after it resume its session. A fresh server process on the
// same port cannot take the kept session and gets a full handshake once; a
// server that resumes nothing gets full handshakes throughout. Every file
// arrives whole either way.
TEST_F(UploadWorker, TlsSessionsResumeAcrossPiecesAndFiles) {
  const TestCertificates& certs = TestCertificates::Get();
  ASSERT_TRUE(wxSetEnv("SSL_CERT_FILE", W(certs.caFile)));
  TlsSession::ClearSessionCache();
  const std::vector<std::string> tlsArgs = {"--cert", certs.goodChain, "--key", certs.key};
  struct Case {
    std::string name;
    std::vector<std::string> extra;  // switches after the TLS ones
    bool firstResumed;
    bool laterResumed;
  };
  int port = 0;
  // Without kept connections every request takes a connection of its own;
  // with them, one connection (one handshake) carries them all.
  const std::vector<Case> cases = {
      {"first server", {"--no-keep-alive"}, false, true},
      {"fresh process on the same port", {"--no-keep-alive", "--port", "(same)"}, false, true},
      {"server without resumption", {"--no-keep-alive", "--no-tls-resume"}, false, false},
      {"kept connection", {}, false, false},
  };
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = tlsArgs;
    for (const std::string& a : c.extra) args.push_back(a == "(same)" ? std::to_string(port) : a);
    ReferenceServer tls(args);
    ASSERT_TRUE(tls.IsUp());
    if (port == 0) port = tls.port;
    if (c.extra.size() == 3 && c.extra[1] == "--port") {
      ASSERT_EQ(tls.port, port);
    }

    TestHost run;
    const std::vector<std::pair<std::string, std::int64_t>> files = {
        {"s" + std::to_string(seed) + "a.bin", 3 * kMiB + 5}, {"s" + std::to_string(seed) + "b.bin", 1000}};
    for (const auto& f : files) {
      WriteFile(Src(f.first), f.second, seed++);
      run.AddFile(W(tls.Url("/upload", "https")), Src(f.first), f.second);
    }
    run.Run(static_cast<std::int32_t>(kMiB));
    EXPECT_EQ(run.questions, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(run.Status(i), STATUS_DONE) << files[i].first;
      EXPECT_TRUE(ReadAll(tls.store + "/in/" + files[i].first) == ReadAll(Src(files[i].first)))
          << files[i].first;
    }
    // getFileInfo and four pieces, then getFileInfo and one piece.
    std::vector<bool> expected(7, c.laterResumed);
    expected[0] = c.firstResumed;
    EXPECT_EQ(LoggedResumes(tls), expected);
    std::size_t reused = 0;
    for (const LoggedRequest& r : UploadRequests(tls)) reused += r.json["reused"].AsBool() ? 1 : 0;
    EXPECT_EQ(reused, c.extra.empty() ? 6u : 0u);
  }
}


// Connections cut at random points of the pieces: every cut is asked about
// and retried, and each stored file ends equal to its source, no byte lost
// or doubled.
TEST_F(UploadWorker, SurvivesRandomCuts) {
  ReferenceServer cutting({"--cut-random", "20", "--seed", "7"});
  ASSERT_TRUE(cutting.IsUp());
  const std::vector<std::int64_t> sizes = {3 * kMiB + 17, 1 * kMiB, 2 * kMiB - 3};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    WriteFile(Src(name), sizes[i], static_cast<int>(i) + 20);
    host.AddFile(W(cutting.Url("/upload")), Src(name), sizes[i]);
  }
  host.Run(static_cast<std::int32_t>(256 * 1024));
  EXPECT_EQ(host.allDone, 1);
  EXPECT_GT(host.questions, 0);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    EXPECT_EQ(host.Status(i), STATUS_DONE) << name;
    EXPECT_TRUE(ReadAll(cutting.store + "/in/" + name) == ReadAll(Src(name))) << name;
  }
}


// A server that takes the request and says nothing: a cancel ends the
// exchange and the worker at once; the file is stopped and no end of work
// is posted.
TEST_F(UploadWorker, CancelEndsABlockedExchange) {
  WriteFile(Src("a.bin"), 1000);
  host.AddFile(Action("/~delay_ms=60000"), Src("a.bin"), 1000);
  bool cancelled = false;
  const auto start = std::chrono::steady_clock::now();
  host.Run(static_cast<std::int32_t>(2 * kMiB), 8192, [&] {
    if (!cancelled && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500)) {
      cancelled = true;
      host.worker->RequestCancel();
    }
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(host.Status(0), STATUS_STOPPED);
  EXPECT_EQ(host.allDone, 0);
  EXPECT_EQ(host.questions, 0);
}

// File bytes go from the disk to the connection in spans of their own, not
// in the job's buffer: at piece sizes that divide neither the file nor a
// span, plain and TLS, with a tiny and a huge buffer size, every byte
// arrives once and in place, and each request's length is its body.
TEST_F(UploadWorker, FileBytesArriveInPlaceAtAnyPieceSize) {
  const TestCertificates& certs = TestCertificates::Get();
  ASSERT_TRUE(wxSetEnv("SSL_CERT_FILE", W(certs.caFile)));
  constexpr std::int64_t kSize = 3 * kMiB + 12345;
  WriteOffsetFile(Src("a.bin"), kSize);
  const std::string source = ReadAll(Src("a.bin"));
  // The same bytes in a folder of about 400 characters.
  const std::string deep = MakeLongFolder(Src("deep")) + "/a.bin";
  WriteOffsetFile(deep, kSize);
  struct Case {
    const char* scheme;
    std::int32_t piece;
    std::int32_t buffer;
    bool deep;
  } cases[] = {
      {"http", static_cast<std::int32_t>(kMiB - 1), 8192, false},
      {"http", 700001, 1, false},
      {"http", 100003, ULPModuleThread::kMaxBufferSize, false},
      {"https", static_cast<std::int32_t>(kMiB - 1), 8192, false},
      {"https", 700001, 1, false},
      {"https", 100003, ULPModuleThread::kMaxBufferSize, false},
      {"http", 700001, 8192, true},
      {"https", 100003, ULPModuleThread::kMaxBufferSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " piece " + std::to_string(c.piece) + " buffer " +
                 std::to_string(c.buffer) + (c.deep ? " from the long folder" : ""));
    const bool secure = std::string(c.scheme) == "https";
    ReferenceServer local(secure ? std::vector<std::string>{"--cert", certs.goodChain, "--key", certs.key}
                                 : std::vector<std::string>{});
    ASSERT_TRUE(local.IsUp());
    TestHost h;
    h.AddFile(W(local.Url("/upload", c.scheme)), c.deep ? deep : Src("a.bin"), kSize);
    h.Run(c.piece, c.buffer);

    EXPECT_EQ(h.Status(0), STATUS_DONE);
    EXPECT_EQ(h.questions, 0);
    EXPECT_TRUE(ReadAll(local.store + "/in/a.bin") == source);
    std::int64_t pieces = 0, bytes = 0;
    for (const LoggedRequest& r : UploadRequests(local)) {
      EXPECT_EQ(r.Header("Content-Length"), r.json["body_bytes"].AsText());
      EXPECT_FALSE(r.json["cut"].AsBool());
      if (r.Action() != "attachFile") continue;
      ++pieces;
      bytes += r.FileBytes();
      EXPECT_EQ(r.FileBytes(), std::min<std::int64_t>(c.piece, kSize - (pieces - 1) * c.piece));
    }
    EXPECT_EQ(pieces, (kSize + c.piece - 1) / c.piece);
    EXPECT_EQ(bytes, kSize);
  }
}

// The file shrinks while its second piece is under way (right after the
// server accepted the first): the file fails at once, without a question,
// is not reported, and the server holds only bytes of the file, never
// stand-ins for the missing ones. The next file still goes.
TEST_F(UploadWorker, FileShrinkingMidPieceFailsTheFile) {
  const TestCertificates& certs = TestCertificates::Get();
  ASSERT_TRUE(wxSetEnv("SSL_CERT_FILE", W(certs.caFile)));
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const bool secure = std::string(scheme) == "https";
    ReferenceServer local(secure ? std::vector<std::string>{"--cert", certs.goodChain, "--key", certs.key}
                                 : std::vector<std::string>{});
    ASSERT_TRUE(local.IsUp());
    WriteOffsetFile(Src("a.bin"), 5 * kMiB);
    WriteFile(Src("b.bin"), 100000, 3);
    const std::string source = ReadAll(Src("a.bin"));
    TestHost h;
    h.AddFile(W(local.Url("/upload", scheme)), Src("a.bin"), 5 * kMiB);
    h.AddFile(W(local.Url("/upload", scheme)), Src("b.bin"), 100000);
    h.onAccepted = [&](const UploadFileRecord& record) {
      if (record.index == 0 && record.done == 2 * kMiB) fs::resize_file(Src("a.bin"), 3 * kMiB);
    };
    h.Run(static_cast<std::int32_t>(2 * kMiB));

    EXPECT_EQ(h.Status(0), STATUS_FAILED);
    EXPECT_EQ(h.Status(1), STATUS_DONE);
    EXPECT_EQ(h.questions, 0);
    EXPECT_EQ(h.allDone, 1);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].first, 1);
    for (const TransferRowText& row : h.rows)
      if (row.dataIndex == 0) {
        EXPECT_NE(row.status, STATUS_DONE);
      }
    const std::string stored = ReadAll(local.store + "/in/a.bin");
    EXPECT_LE(stored.size(), static_cast<std::size_t>(3 * kMiB));
    EXPECT_TRUE(stored == source.substr(0, stored.size()));
    // The second piece ended short of its length where the file ended, and
    // none followed.
    std::vector<std::pair<std::int64_t, bool>> pieces;  // file bytes, whole body
    for (const LoggedRequest& r : UploadRequests(local))
      if (r.Action() == "attachFile" && r.Field("_filename") == "a.bin")
        pieces.emplace_back(r.FileBytes(), r.Header("Content-Length") == r.json["body_bytes"].AsText());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], std::make_pair(2 * kMiB, true));
    EXPECT_FALSE(pieces[1].second);
    EXPECT_LE(pieces[1].first, kMiB);
  }
}

// A server that stops reading in the middle of a large piece (its process
// paused): the worker sits in a send that cannot go on; a cancel ends it
// long before the connection's 30-second send time-out.
TEST_F(UploadWorker, CancelEndsASendThatCannotGoOn) {
  constexpr std::int64_t kSize = 256 * kMiB;  // far beyond what the sockets hold
  { std::ofstream(Src("big.bin"), std::ios::binary); }
  fs::resize_file(Src("big.bin"), kSize);  // sparse: costs no disk
  host.AddFile(Action(), Src("big.bin"), kSize);
  std::atomic<bool> paused{false};
  host.onNamed = [&](const UploadFileRecord&) {
    // The getFileInfo exchange is over; the piece's connection still opens
    // while the server sleeps (the system accepts it).
    paused = ::kill(server.Pid(), SIGSTOP) == 0;
  };
  struct Resume {
    int pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{server.Pid()};

  std::chrono::steady_clock::time_point pausedAt{}, cancelledAt{};
  host.Run(static_cast<std::int32_t>(kSize), 8192, [&] {
    const auto now = std::chrono::steady_clock::now();
    if (paused && pausedAt == std::chrono::steady_clock::time_point{}) pausedAt = now;
    // Time for the piece to fill the sockets and block; not a measurement.
    if (paused && cancelledAt == std::chrono::steady_clock::time_point{} &&
        now - pausedAt > std::chrono::seconds(1)) {
      cancelledAt = now;
      host.worker->RequestCancel();
    }
  });
  const auto ended = std::chrono::steady_clock::now();
  ::kill(server.Pid(), SIGCONT);

  ASSERT_TRUE(paused);
  ASSERT_NE(cancelledAt, std::chrono::steady_clock::time_point{});
  EXPECT_LT(ended - cancelledAt, std::chrono::seconds(15));
  EXPECT_EQ(host.Status(0), STATUS_STOPPED);
  EXPECT_EQ(host.allDone, 0);
  EXPECT_EQ(host.questions, 0);
}

// A Pause that comes as the last piece of a file is taken: the file is done
// and reported, and when no file is left the end of the work is posted all
// the same, so the final report is never lost; a file still waiting keeps
// the work open.
TEST_F(UploadWorker, StopAsTheLastPieceIsTakenEndsTheWorkOnlyWhenNoFileIsLeft) {
  for (const int files : {1, 2}) {
    SCOPED_TRACE(files);
    TestHost fresh;
    for (int i = 0; i < files; ++i) {
      const std::string name = "last" + std::to_string(files) + "-" + std::to_string(i) + ".bin";
      WriteFile(Src(name), 3000);
      fresh.AddFile(Action(), Src(name), 3000);
    }
    fresh.onAccepted = [&](const UploadFileRecord&) { fresh.worker->RequestCancel(); };
    fresh.Run();
    EXPECT_EQ(fresh.Status(0), STATUS_DONE);
    ASSERT_EQ(fresh.reports.size(), 1u);
    EXPECT_EQ(fresh.reports[0].first, 0);
    EXPECT_EQ(fresh.allDone, files == 1 ? 1 : 0);
    if (files == 2) {
      EXPECT_EQ(fresh.Status(1), STATUS_WAITING);
    }
    EXPECT_EQ(fresh.questions, 0);
  }
}

// --- Several files at once -------------------------------------------------------

std::int64_t StoredBytes(const LoggedRequest& r) {
  return std::atoll(r.json["file"]["stored_bytes"].AsText().c_str());
}
std::int64_t OffsetBefore(const LoggedRequest& r) {
  return std::atoll(r.json["file"]["offset_before"].AsText().c_str());
}

// Holds the first `count` files that reach it until all of them have: only
// that many files under way at once get past it. Later files pass freely.
class FileBarrier {
public:
  FileBarrier(std::size_t count, TestHost& host) : m_count(count), m_host(host) {}
  void Arrive(std::int32_t index) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_seen.insert(index).second || m_seen.size() > m_count) return;
    if (m_seen.size() == m_count) {
      {
        std::lock_guard<std::mutex> hostHold(m_host.lock);
        takenWhenFull = m_host.taken;
      }
      full = true;
      m_opened.notify_all();
      return;
    }
    // A safety limit only: one lane alone never fills the barrier.
    m_opened.wait_for(hold, std::chrono::seconds(30), [this] { return full.load(); });
  }
  std::atomic<bool> full{false};
  std::vector<std::int32_t> takenWhenFull;

private:
  const std::size_t m_count;
  TestHost& m_host;
  std::mutex m_lock;
  std::condition_variable m_opened;
  std::set<std::int32_t> m_seen;
};

// Four lanes: files are taken in list order (as moved up and down), four are
// under way together and no fifth is taken until one of them ends, and every
// file reaches the server once and whole, with one report each and one end.
TEST_F(UploadWorker, FourLanesTakeFilesInListOrderAndSendEachOnce) {
  constexpr std::int32_t kPiece = 256 * 1024;
  const std::vector<std::int64_t> sizes = {3 * kPiece + 5, 0,   kPiece,        700001,
                                           2 * kPiece,     1,   5 * kPiece - 1, 123456,
                                           4 * kPiece,     99};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    WriteFile(Src(name), sizes[i], static_cast<int>(i) + 40);
    host.AddFile(Action(), Src(name), sizes[i]);
  }
  host.listOrder = {9, 2, 0, 7, 1, 5, 3, 8, 6, 4};
  host.lanes = 4;
  FileBarrier barrier(4, host);
  host.onNamed = [&](const UploadFileRecord& r) { barrier.Arrive(r.index); };
  host.Run(kPiece);

  ASSERT_TRUE(barrier.full) << "four files were never under way together";
  EXPECT_EQ(barrier.takenWhenFull, (std::vector<std::int32_t>{9, 2, 0, 7}));
  EXPECT_EQ(host.taken, host.listOrder);
  EXPECT_EQ(host.allDone, 1);
  EXPECT_EQ(host.questions, 0);
  std::vector<std::int32_t> reported;
  for (const auto& report : host.reports) {
    EXPECT_EQ(report.second, "_quenul_complete");
    reported.push_back(report.first);
  }
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  std::map<std::string, std::int64_t> stored;
  for (const LoggedRequest& r : UploadRequests(server))
    if (r.Action() == "attachFile") stored[r.Field("_filename")] += StoredBytes(r);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    SCOPED_TRACE(name);
    EXPECT_EQ(host.Status(i), STATUS_DONE);
    EXPECT_TRUE(ReadAll(Stored(name)) == ReadAll(Src(name)));
    EXPECT_EQ(stored[name], sizes[i]) << "a byte stored twice or lost";
  }
}

// A Pause while four files are part-way: every lane's exchange ends at once,
// the four files are stopped and the others wait; the next start resumes
// each from the server's offset, and no byte reaches the server twice.
TEST_F(UploadWorker, PauseStopsEveryLaneAndTheRestartResumesEachFile) {
  constexpr std::int32_t kPiece = 512 * 1024;
  constexpr std::int64_t kSize = 4 * kMiB;
  constexpr std::size_t kFiles = 6;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bin";
    WriteFile(Src(name), kSize, static_cast<int>(i) + 60);
    host.AddFile(Action(), Src(name), kSize);
  }
  host.lanes = 4;
  FileBarrier barrier(4, host);
  host.onAccepted = [&](const UploadFileRecord& r) { barrier.Arrive(r.index); };
  std::chrono::steady_clock::time_point pausedAt{};
  host.Run(kPiece, 8192, [&] {
    if (barrier.full && pausedAt == std::chrono::steady_clock::time_point{}) {
      pausedAt = std::chrono::steady_clock::now();
      host.worker->RequestCancel();
    }
  });
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_NE(pausedAt, std::chrono::steady_clock::time_point{});
  // A bound far below the connection's time-outs, not a measurement.
  EXPECT_LT(ended - pausedAt, std::chrono::seconds(5));
  EXPECT_EQ(host.allDone, 0);
  EXPECT_EQ(host.questions, 0);
  EXPECT_TRUE(host.reports.empty());
  for (std::size_t i = 0; i < kFiles; ++i)
    EXPECT_EQ(host.Status(i), i < 4 ? STATUS_STOPPED : STATUS_WAITING) << i;

  const std::size_t before = UploadRequests(server).size();
  host.onAccepted = nullptr;
  host.Run(kPiece);
  EXPECT_EQ(host.allDone, 1);
  EXPECT_EQ(host.reports.size(), kFiles);
  std::map<std::string, std::int64_t> stored;
  std::map<std::string, std::int64_t> resumedAt;
  const std::vector<LoggedRequest> requests = UploadRequests(server);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LoggedRequest& r = requests[i];
    if (r.Action() != "attachFile") continue;
    stored[r.Field("_filename")] += StoredBytes(r);
    if (i >= before && !resumedAt.count(r.Field("_filename"))) resumedAt[r.Field("_filename")] = OffsetBefore(r);
  }
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bin";
    SCOPED_TRACE(name);
    EXPECT_EQ(host.Status(i), STATUS_DONE);
    EXPECT_TRUE(ReadAll(Stored(name)) == ReadAll(Src(name)));
    EXPECT_EQ(stored[name], kSize) << "a byte stored twice or lost";
    if (i < 4) {
      EXPECT_GE(resumedAt[name], kPiece) << "not resumed from the server's bytes";
    } else {
      EXPECT_EQ(resumedAt[name], 0);
    }
  }
}

// Two lanes cut at once: the second question waits until the first is
// answered, so the window never has two open; each answer goes to its own
// lane, and both files then finish whole.
TEST_F(UploadWorker, TwoLanesCutAtOnceAskOneAfterTheOther) {
  constexpr std::int32_t kPiece = 256 * 1024;
  WriteFile(Src("a.bin"), kMiB, 81);
  WriteFile(Src("b.bin"), kMiB, 82);
  // Each file's first two attachFiles are cut after 100 kB of their body
  // (request 3 is the getFileInfo between them): the first cut, on a kept
  // connection, goes again without a question; the second asks.
  host.AddFile(Action("/~close_after=100000/~skip=1/~times=3"), Src("a.bin"), kMiB);
  host.AddFile(Action("/~close_after=100001/~skip=1/~times=3"), Src("b.bin"), kMiB);
  host.lanes = 2;
  host.holdQuestions = true;
  int answered = 0;
  int postedWhileFirstOpen = 0;
  host.Run(kPiece, 8192, [&] {
    if (host.held.empty()) return;
    if (answered == 0) {
      // The other lane's question waits behind this one before it is answered.
      if (host.worker->GetQueuedQuestions() < 1) return;
      postedWhileFirstOpen = host.questions;
    }
    EXPECT_TRUE(host.worker->GetNetworkQuestion().IsWaitingFor(host.held.front()));
    EXPECT_TRUE(host.worker->AnswerNetworkError(ANSWER_RETRY));
    host.held.erase(host.held.begin());
    ++answered;
  });
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(postedWhileFirstOpen, 1);
  EXPECT_EQ(host.questions, 2);
  EXPECT_EQ(host.allDone, 1);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(host.Status(i), STATUS_DONE) << i;
  EXPECT_TRUE(ReadAll(Stored("a.bin")) == ReadAll(Src("a.bin")));
  EXPECT_TRUE(ReadAll(Stored("b.bin")) == ReadAll(Src("b.bin")));
}

}  // namespace
