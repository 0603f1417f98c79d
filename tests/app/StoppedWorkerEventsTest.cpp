// What a window does with the events a worker had posted when the window
// stops it: the real windows and real workers against quen-server.
//
// - A quit, a Pause and quit, or a close nothing can veto (the session
//   ends) right after a file finished: the file's own report goes out, and
//   then the final report when it was the last file, else the cancel report
//   that counts it complete (the window's loop is held so the worker's
//   events are still queued when the end comes).
// - Remove (or Pause and Start) restarts the worker again and again while
//   files complete: no file is sent or reported twice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <wx/radiobut.h>
#include <wx/weakref.h>

#include "download/DLPModuleFrame.h"
#include "hostlink/StringCatalog.h"
#include "hostlink/TransferEvent.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "support/ReferenceServer.h"
#include "support/TestEnv.h"
#include "support/WxTestUtil.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"
#include "upload/ULPModuleFrame.h"
#include "window/ReportSender.h"
#include "window/WorkerMailbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRemove = 1010;
constexpr int kStart = 1013;
constexpr int kPause = 1014;
constexpr int kOverwrite = 1004;

// A window the test drives: jobs handed in directly, buttons pressed by
// their events, as a click would.
template <class Frame>
class Driven : public Frame {
public:
  void TakeJob(const std::string& utf8) {
    wxMutexLocker lock(this->GetListMutex());
    this->OnJobText(wxString::FromUTF8(utf8.c_str()));
  }
  void Press(int id, wxEventType type = wxEVT_BUTTON) {
    wxCommandEvent click(type, id);
    click.SetEventObject(this->FindWindow(id));
    this->GetEventHandler()->ProcessEvent(click);
  }
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void WriteFile(const std::string& path, std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Report {
  std::string action;
  std::map<std::string, std::string> fields;
  std::string Field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
};

std::vector<Report> Reports(const ReferenceServer& server) {
  std::vector<Report> reports;
  for (const std::string& line : server.ReportLines()) {
    JsonReader reader;
    JsonValue v;
    if (!reader.Parse(line, v)) continue;
    Report r;
    const JsonValue& fields = v["fields"];
    for (std::size_t i = 0; i < fields.Size(); ++i) r.fields[fields[i][0].AsText()] = fields[i][1].AsText();
    r.action = r.fields["_action"];
    reports.push_back(r);
  }
  return reports;
}

// One module's side of a test: its job text, where a file ends up, and
// the report prefix.
struct Side {
  std::string prefix;
  std::string nameField;  // the per-file report field that names the file
};
const Side kUploadSide{"_quenul_", "_quenul_filename"};
const Side kDownloadSide{"_quendl_", "_quendl_filename"};

class WorkerStopTest : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    fs::create_directories(Src());
    fs::create_directories(Save());
    ASSERT_TRUE(server.IsUp());
  }
  void TearDown() override { delete StringCatalog::Get(); }

  std::string Src() const { return dir.Path() + "/src"; }
  std::string Save() const { return dir.Path() + "/save"; }

  // `slowLast`: the last file's exchanges wait (the server delays them), so
  // a worker that reaches it stays there until it is stopped.
  std::string UploadJob(int files, std::size_t size, int closeMode, bool slowLast) {
    std::string job = "{\"product\":\"QuenUL\",\"property\":[{\"Resume\":\"false\",\"UploadDataSize\":\"65536\","
                      "\"FileBufferSize\":\"8192\",\"useragent\":\"worker stop test\",\"ProgramTitle\":\"\","
                      "\"CompleteURL\":" + Quoted(server.Url("/report")) + ",\"VelaCloseMode\":" +
                      Quoted(std::to_string(closeMode)) + "}],\"files\":[";
    for (int i = 0; i < files; ++i) {
      const std::string name = Name(i);
      WriteFile(Src() + "/" + name, size, 500 + i);
      const bool slow = slowLast && i == files - 1;
      job += std::string(i ? "," : "") + "{\"url\":" + Quoted(server.Url("/page.html")) +
             ",\"action\":" + Quoted(server.Url(slow ? "/~delay_ms=60000/upload" : "/upload")) +
             ",\"path\":" + Quoted(Src() + "/" + name) + ",\"size\":" + Quoted(std::to_string(size)) +
             ",\"cookie\":\"s=1\",\"charset\":\"UTF-8\",\"target_path\":\"/in\"}";
    }
    return job + "]}";
  }

  std::string DownloadJob(int files, std::size_t size, int closeMode, bool slowLast) {
    std::string job = "{\"product\":\"QuenDL\",\"property\":[{\"DownloadReadBlockSize\":\"65536\","
                      "\"FileBufferSize\":\"8192\",\"useragent\":\"worker stop test\","
                      "\"UseFileSizeQueryString\":false,\"ProgramTitle\":\"\",\"DownloadCompleteURL\":" +
                      Quoted(server.Url("/report")) + ",\"VelaAutoClose\":false,\"VelaCloseMode\":" +
                      Quoted(std::to_string(closeMode)) + ",\"SetFolder\":" + Quoted(Save()) + "}],\"files\":[";
    for (int i = 0; i < files; ++i) {
      const std::string name = Name(i);
      WriteFile(Src() + "/" + name, size, 500 + i);
      const bool slow = slowLast && i == files - 1;
      job += std::string(i ? "," : "") + "{\"url\":" +
             Quoted(server.Url(std::string(slow ? "/~delay_ms=60000" : "") + "/files/" + name)) +
             ",\"name\":" + Quoted(name) + ",\"size\":" + Quoted(std::to_string(size)) +
             ",\"cookie\":\"s=1\",\"charset\":\"UTF-8\"}";
    }
    return job + "]}";
  }

  static std::string Name(int i) { return "file" + std::to_string(i) + ".bin"; }

  // Where a file ends up: the server's store (upload) or the save folder.
  std::string Target(bool upload, int i) const {
    return upload ? server.store + "/in/" + Name(i) : Save() + "/" + Name(i);
  }

  TempDir dir;
  ReferenceServer server{{"--files", dir.Path() + "/src"}};
};

// Waits, without running the window's loop, until the worker has posted
// the report of a finished file: its events stay queued.
bool WaitForQueuedReport(const ModuleWindowCore& window) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (window.GetWorkerMailbox().Queued(EVT_TRANSFER_REPORT) == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// How the work is ended right after a file finished, the window's loop
// still held (the worker's rows, report and perhaps its end are queued).
enum class Ending {
  Quit,           // the close box, close mode 2: no question
  PauseThenQuit,  // Pause, then the close box
  SessionEnd,     // a close nothing can veto, as when the session ends
};

// `files` 1: the file that finished was the last, so the work has ended and
// its final report is due; 2: the second file is still under way and the
// quit's cancel report counts it unfinished.
template <class Frame>
void EndRightAfterAFileFinished(WorkerStopTest& t, const Side& side, const std::string& job, bool upload,
                                Ending ending, int files) {
  SCOPED_TRACE(side.prefix);
  auto* frame = new Driven<Frame>;
  frame->SetupWindow("en");
  frame->TakeJob(job);
  std::shared_ptr<ReportSender> reports = frame->ShareReportSender();
  wxWeakRef<Frame> alive(frame);
  frame->Press(kStart);
  ASSERT_TRUE(WaitForQueuedReport(*frame));
  switch (ending) {
    case Ending::Quit:
      frame->Close();
      break;
    case Ending::PauseThenQuit:
      frame->Press(kPause);
      frame->Close();
      break;
    case Ending::SessionEnd:
      frame->Close(/*force=*/true);
      break;
  }
  EXPECT_TRUE(PumpUntil([&] { return !alive; }, 20000));
  EXPECT_TRUE(reports->Drain(60000, nullptr));

  EXPECT_EQ(Contents(t.Target(upload, 0)), Contents(t.Src() + "/" + WorkerStopTest::Name(0)));
  const std::vector<Report> sent = Reports(t.server);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].action, side.prefix + "complete");
  EXPECT_EQ(sent[0].Field(side.nameField), WorkerStopTest::Name(0));
  EXPECT_EQ(sent[1].action, side.prefix + (files == 1 ? "complete_all" : "cancel"));
  EXPECT_EQ(sent[1].Field(side.prefix + "total_count"), std::to_string(files));
  EXPECT_EQ(sent[1].Field(side.prefix + "complete_count"), "1");
  EXPECT_EQ(sent[1].Field(side.prefix + "incomplete_count"), std::to_string(files - 1));
}

TEST_F(WorkerStopTest, UploadQuitCountsTheFileThatJustFinished) {
  EndRightAfterAFileFinished<ULPModuleFrame>(*this, kUploadSide, UploadJob(2, 5000, 2, true), true, Ending::Quit, 2);
}

TEST_F(WorkerStopTest, DownloadQuitCountsTheFileThatJustFinished) {
  EndRightAfterAFileFinished<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(2, 5000, 2, true), false,
                                             Ending::Quit, 2);
}

TEST_F(WorkerStopTest, UploadQuitAfterTheLastFileSendsTheFinalReport) {
  EndRightAfterAFileFinished<ULPModuleFrame>(*this, kUploadSide, UploadJob(1, 5000, 2, false), true, Ending::Quit, 1);
}

TEST_F(WorkerStopTest, DownloadQuitAfterTheLastFileSendsTheFinalReport) {
  EndRightAfterAFileFinished<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(1, 5000, 2, false), false,
                                             Ending::Quit, 1);
}

TEST_F(WorkerStopTest, UploadPauseAfterTheLastFileSendsTheFinalReport) {
  EndRightAfterAFileFinished<ULPModuleFrame>(*this, kUploadSide, UploadJob(1, 5000, 2, false), true,
                                             Ending::PauseThenQuit, 1);
}

TEST_F(WorkerStopTest, DownloadPauseAfterTheLastFileSendsTheFinalReport) {
  EndRightAfterAFileFinished<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(1, 5000, 2, false), false,
                                             Ending::PauseThenQuit, 1);
}

TEST_F(WorkerStopTest, UploadSessionEndReportsTheFinishedFileAndCancels) {
  EndRightAfterAFileFinished<ULPModuleFrame>(*this, kUploadSide, UploadJob(2, 5000, 0, true), true,
                                             Ending::SessionEnd, 2);
}

TEST_F(WorkerStopTest, DownloadSessionEndReportsTheFinishedFileAndCancels) {
  EndRightAfterAFileFinished<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(2, 5000, 0, true), false,
                                             Ending::SessionEnd, 2);
}

TEST_F(WorkerStopTest, DownloadSessionEndAfterTheLastFileSendsTheFinalReport) {
  EndRightAfterAFileFinished<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(1, 5000, 0, false), false,
                                             Ending::SessionEnd, 1);
}

// The last waiting row of the list, or -1.
int LastWaitingRow(QuenListCtrl* list) {
  for (int row = list->GetRowCount() - 1; row >= 0; --row)
    if (list->GetRowStatus(row) == STATUS_WAITING) return row;
  return -1;
}

// How a round restarts the worker.
enum class Restart { Remove, RemoveOrPauseStart };

template <class Frame>
void RestartWhileFilesComplete(WorkerStopTest& t, const Side& side, const std::string& job, bool upload,
                               int files, Restart restart) {
  SCOPED_TRACE(side.prefix);
  auto* frame = new Driven<Frame>;
  frame->SetupWindow("en");
  frame->TakeJob(job);
  if (!upload) {
    // A file found on disk would ask; only a file sent twice could be.
    static_cast<wxRadioButton*>(frame->FindWindow(kOverwrite))->SetValue(true);
    frame->Press(kOverwrite, wxEVT_RADIOBUTTON);
  }
  std::shared_ptr<ReportSender> reports = frame->ShareReportSender();
  QuenListCtrl* list = frame->GetFileList();
  std::map<std::string, bool> removed;
  std::mt19937 gen(7);
  frame->Press(kStart);
  // Each round: the worker runs on while the window's loop is held (its
  // rows and reports queue up), then a waiting row is removed (or Pause and
  // Start are pressed), which restarts the worker, which runs on a moment
  // with the loop still held, then the loop runs for a moment.
  for (int round = 0;; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gen() % 12));
    const int row = LastWaitingRow(list);
    if (row < 0 || list->GetRowCount() <= files / 2) break;
    if (restart == Restart::RemoveOrPauseStart && round % 2 == 1) {
      frame->Press(kPause);
      frame->Press(kStart);
    } else {
      removed[WorkerStopTest::Name(list->GetItemData(row))] = true;
      list->GetGrid()->ClearSelection();
      list->GetGrid()->SelectRow(row);
      frame->Press(kRemove);
    }
    // The new worker picks its first file while the loop is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(gen() % 6));
    PumpFor(static_cast<int>(gen() % 8));
  }
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 120000));
  wxWeakRef<Frame> alive(frame);
  frame->Close();
  EXPECT_TRUE(PumpUntil([&] { return !alive; }, 20000));
  EXPECT_TRUE(reports->Drain(60000, nullptr));

  std::map<std::string, int> reported;
  int completeAll = 0;
  for (const Report& r : Reports(t.server)) {
    if (r.action == side.prefix + "complete") ++reported[r.Field(side.nameField)];
    if (r.action == side.prefix + "complete_all") ++completeAll;
  }
  // A Start pressed just after the last file finished ends at once with a
  // count of its own; a Remove never restarts a worker whose work is done.
  if (restart == Restart::Remove) EXPECT_EQ(completeAll, 1);
  else EXPECT_GE(completeAll, 1);
  EXPECT_FALSE(removed.empty());
  for (int i = 0; i < files; ++i) {
    const std::string name = WorkerStopTest::Name(i);
    SCOPED_TRACE(name);
    // A removed row may have been under way when it was removed; it is
    // reported once at most.
    if (removed.count(name)) {
      EXPECT_LE(reported[name], 1);
      continue;
    }
    EXPECT_EQ(reported[name], 1);
    if (!upload) {
      EXPECT_EQ(Contents(t.Target(upload, i)), Contents(t.Src() + "/" + name));
      continue;
    }
    // Stored whole exactly once. A stop that cuts a getFileInfo short
    // leaves the server's fresh empty file behind, and the file then goes
    // to a new name ("name (1).bin"); never a second whole copy.
    const std::string stem = "file" + std::to_string(i);
    int whole = 0;
    for (const auto& entry : fs::directory_iterator(t.server.store + "/in")) {
      const std::string stored = entry.path().filename().string();
      if (stored != name && stored.rfind(stem + " (", 0) != 0) continue;
      if (Contents(entry.path().string()) == Contents(t.Src() + "/" + name)) ++whole;
    }
    EXPECT_EQ(whole, 1);
  }
}

TEST_F(WorkerStopTest, UploadRemoveRestartsNeverSendAFileTwice) {
  RestartWhileFilesComplete<ULPModuleFrame>(*this, kUploadSide, UploadJob(80, 3000, 2, false), true, 80,
                                            Restart::Remove);
}

TEST_F(WorkerStopTest, DownloadRemoveRestartsNeverFetchAFileTwice) {
  RestartWhileFilesComplete<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(80, 3000, 2, false), false, 80,
                                            Restart::Remove);
}

TEST_F(WorkerStopTest, UploadPauseStartRestartsNeverSendAFileTwice) {
  RestartWhileFilesComplete<ULPModuleFrame>(*this, kUploadSide, UploadJob(80, 3000, 2, false), true, 80,
                                            Restart::RemoveOrPauseStart);
}

TEST_F(WorkerStopTest, DownloadPauseStartRestartsNeverFetchAFileTwice) {
  RestartWhileFilesComplete<DLPModuleFrame>(*this, kDownloadSide, DownloadJob(80, 3000, 2, false), false, 80,
                                            Restart::RemoveOrPauseStart);
}

}  // namespace
