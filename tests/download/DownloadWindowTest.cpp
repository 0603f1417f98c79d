// The download window on its own jobs and with a real worker against the
// reference server: job handling, Start to the end of the work with the
// existing-file and network-error questions answered through the window's
// own dialogs, the remembered folder, the reports and their fields, and
// closing with "Close" ticked.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/weakref.h>

#include "download/AskSaveAsDlg.h"
#include "download/DLPModuleFrame.h"
#include "hostlink/StringCatalog.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "os/processes/ChildProcess.h"
#include "platform/DownloadFolder.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"
#include "window/DLCloseDialog.h"
#include "window/ReportSender.h"

namespace fs = std::filesystem;

// The window's own dialogs in wxTEST_DIALOG: each ends with the given code.
template <class Dialog>
class EndsWith : public wxExpectModalBase<Dialog, EndsWith<Dialog>> {
public:
  explicit EndsWith(int code) : m_code(code) {}

protected:
  int OnInvoked(Dialog*) const override { return m_code; }

private:
  int m_code;
};

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(std::size_t n, int seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7) % 251);
  return out;
}

class TestFrame : public DLPModuleFrame {
public:
  // Counts the workers the window makes, past its own end.
  int* workersMade = nullptr;
  TransferWorker* CreateWorker() override {
    if (workersMade) ++*workersMade;
    return DLPModuleFrame::CreateWorker();
  }
  using DLPModuleFrame::GetRecordAt;
  using DLPModuleFrame::GetRecordCount;
  using DLPModuleFrame::ToldReportRefused;
  void TakeJob(const std::string& json) {
    wxMutexLocker lock(GetListMutex());
    OnJobText(W(json));
  }
  void Press(int id) {
    wxCommandEvent press(wxEVT_BUTTON, id);
    GetEventHandler()->ProcessEvent(press);
  }
  bool Enabled(int id) { return FindWindow(id)->IsEnabled(); }
  bool Ticked(int id) { return static_cast<wxCheckBox*>(FindWindow(id))->GetValue(); }
};

class DownloadWindow : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/quen-dlwindow-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    m_dir = templ;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_hadConfig = old != nullptr;
    if (old) m_oldConfig = old;
    ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    fs::create_directories(Source());
    fs::create_directories(Save());
    frame = new TestFrame;
    frame->SetupWindow("en");
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    PumpFor(20);
    m_server.reset();
    if (m_hadConfig) ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(m_dir);
  }

  void StartServer() {
    const char* bin = std::getenv("QUEN_BINARY_DIR");
    const std::string program = std::string(bin ? bin : ".") + "/tools/quen-server/quen-server";
    m_server = std::make_unique<ChildProcess>();
    m_server->SetOutput(ChildProcess::Output::Capture, ChildProcess::Output::Inherit);
    ASSERT_TRUE(m_server->Start(program, {"--port", "0", "--files", Source(), "--reports", Reports(), "--log", Log()}));
    for (int i = 0; i < 400 && m_server->IsRunning() && m_port == 0; ++i) {
      const std::string& out = m_server->StdOut();
      const auto at = out.find("listening on ");
      if (at != std::string::npos && out.find('\n', at) != std::string::npos)
        m_port = std::stoi(out.substr(out.rfind(':', out.find('\n', at)) + 1));
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(m_port, 0);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  std::string Source() const { return m_dir + "/source"; }
  std::string Save() const { return m_dir + "/save"; }
  std::string Reports() const { return m_dir + "/reports.jsonl"; }
  std::string Log() const { return m_dir + "/log.jsonl"; }
  // The request log's lines of one page ("files", "report"), each parsed.
  std::vector<JsonValue> Logged(const std::string& page) const {
    std::vector<JsonValue> out;
    std::istringstream lines(ReadFile(Log()));
    for (std::string line; std::getline(lines, line);) {
      JsonValue v;
      JsonReader reader;
      if (reader.Parse(line, v) && v["page"].AsText() == page) out.push_back(v);
    }
    return out;
  }
  // The report lines' fields, each report as "name=value" texts in order.
  std::vector<std::vector<std::string>> ReportFields() const {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(ReadFile(Reports()));
    for (std::string line; std::getline(lines, line);) {
      JsonValue v;
      JsonReader reader;
      if (!reader.Parse(line, v)) continue;
      std::vector<std::string> fields{"path=" + v["path"].AsText()};
      for (std::size_t i = 0; i < v["fields"].Size(); ++i)
        fields.push_back(v["fields"][i][std::size_t{0}].AsText() + "=" + v["fields"][i][1].AsText());
      out.push_back(fields);
    }
    return out;
  }

  // Start, then the end of the work (Start usable again).
  bool StartAndWait() {
    frame->Press(DLPModuleFrameBase::ID_START);
    return PumpUntil([&] { return !frame->GetWorker() && frame->Enabled(DLPModuleFrameBase::ID_START); }, 60000);
  }

  TestFrame* frame = nullptr;
  std::string m_dir;
  bool m_hadConfig = false;
  std::string m_oldConfig;
  std::unique_ptr<ChildProcess> m_server;
  int m_port = 0;
};

TEST_F(DownloadWindow, JobsSetTheSettingsAndAppendRows) {
  const std::string folder = m_dir + "/a rather long folder name/for the display";
  fs::create_directories(folder);
  frame->TakeJob(R"({"product":"QuenDL","property":[{"ProgramTitle":"My Files","VelaAutoClose":true,
      "VelaCloseMode":"1","SetFolder":")" + folder + R"(","DownloadReadBlockSize":"0"}],
      "files":[{"url":"http://h/1","name":"docs/a/report.pdf","size":"1536","cookie":"c1","charset":"UTF-8"},
               {"url":"http://h/2","name":"b.bin","size":"10"}]})");
  EXPECT_EQ(frame->GetTitle(), "My Files");
  EXPECT_EQ(frame->GetCloseMode(), CLOSE_MODE_HIDE);
  frame->TakeJob(R"({"product":"QuenUL","files":[{"name":"ignored.bin"}]})");
  frame->TakeJob(R"({"product":"QuenDL","property":[{"VelaAutoClose":false}],
      "files":[{"url":"http://h/3","name":"c.bin","size":"1"},{"url":"http://h/4","name":"d\\e.bin","size":"2"}]})");
  QuenListCtrl* list = frame->GetFileList();
  ASSERT_EQ(list->GetRowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list->GetItemData(row), row);
    EXPECT_EQ(list->GetRowStatus(row), STATUS_WAITING);
  }
  // Where below the folder each file goes.
  EXPECT_EQ(list->GetCellText(0, 0), "docs/a/report.pdf");
  EXPECT_EQ(list->GetCellText(0, 1), "1.50KB");
  EXPECT_EQ(list->GetCellText(3, 0), "d/e.bin");
  ASSERT_EQ(frame->GetRecordCount(), 4u);
  const auto& first = static_cast<DownloadFileRecord&>(frame->GetRecordAt(0));
  EXPECT_EQ(first.name, "docs/a/report.pdf");
  EXPECT_EQ(first.cookie, "c1");
  // An absent title reads "null", which is not empty.
  EXPECT_EQ(frame->GetTitle(), "null");
  EXPECT_TRUE(frame->Ticked(DLPModuleFrameBase::ID_CLOSE_WHEN_DONE)) << "a later false leaves the box";
  EXPECT_EQ(frame->GetSaveFolder(), W(folder)) << "an absent folder (\"null\") is no folder";
  EXPECT_EQ(frame->GetJobSettings().closeMode, 0) << "the second job replaced every setting";
  EXPECT_EQ(frame->GetCloseMode(), 0);
  EXPECT_EQ(frame->GetJobSettings().blockSize, DownloadJobSettings::kDefaultBlockSize);
}

TEST_F(DownloadWindow, StartDownloadsAsksOnceForAllAndReports) {
  StartServer();
  const std::string a = Bytes(200000, 1), b = Bytes(70000, 2), c = Bytes(5000, 3);
  WriteFile(Source() + "/a.bin", a);
  WriteFile(Source() + "/b.bin", b);
  WriteFile(Source() + "/c.bin", c);
  WriteFile(Save() + "/b.bin", "old b");
  WriteFile(Save() + "/c.bin", "old c");
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":"4096","useragent":"QuenTest",
      "DownloadCompleteURL":")" + Url("/report") + R"("}],"files":[
      {"url":")" + Url("/files/a.bin") + R"(","name":"sub/dir/a.bin","size":"200000","cookie":"sid=42","charset":"UTF-8"},
      {"url":")" + Url("/~chunked/files/b.bin") + R"(","name":"b.bin","size":"70000","cookie":"sid=42"},
      {"url":")" + Url("/files/c.bin") + R"(","name":"c.bin","size":"5000","cookie":"sid=42"}]})");
  // The dialog's box is ticked before it is asked: Overwrite for all.
  static_cast<wxCheckBox*>(frame->GetAskSaveAsDialog()->FindWindow(AskSaveAsDlgBase::ID_APPLY_TO_ALL))
      ->SetValue(true);
  bool finished = false;
  wxTEST_DIALOG(finished = StartAndWait(), EndsWith<AskSaveAsDlg>(EXISTING_OVERWRITE));
  ASSERT_TRUE(finished);
  EXPECT_TRUE(ReadFile(Save() + "/sub/dir/a.bin") == a);
  EXPECT_TRUE(ReadFile(Save() + "/b.bin") == b);
  EXPECT_TRUE(ReadFile(Save() + "/c.bin") == c) << "no second question: the option is Overwrite now";
  EXPECT_EQ(frame->GetExistingFileOption(), EXISTING_OVERWRITE);
  EXPECT_TRUE(static_cast<wxRadioButton*>(frame->FindWindow(DLPModuleFrameBase::ID_OVERWRITE))->GetValue());
  QuenListCtrl* list = frame->GetFileList();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->GetRowStatus(row), STATUS_DONE);
    EXPECT_EQ(list->GetCellText(row, 2), "100,Done");
  }
  // The window keeps where each file went (a stopped file resumes there).
  EXPECT_EQ(static_cast<DownloadFileRecord&>(frame->GetRecordAt(0)).savePath, W(Save() + "/sub/dir/a.bin"));
  EXPECT_TRUE(frame->Enabled(DLPModuleFrameBase::ID_CHANGE_FOLDER));
  EXPECT_FALSE(frame->Enabled(DLPModuleFrameBase::ID_PAUSE));
  EXPECT_EQ(ReadDownloadFolder(), W(Save())) << "Start remembers the folder";

  ASSERT_TRUE(PumpUntil([&] { return ReadFile(Reports()).find("complete_all") != std::string::npos; }, 20000));
  const std::string reports = ReadFile(Reports());
  EXPECT_NE(reports.find(R"(["_action","_quendl_complete"],["_quendl_session","sid=42"],["_quendl_filename","a.bin"],["_quendl_filesize","200000"])"),
            std::string::npos) << reports;
  EXPECT_NE(reports.find(R"(["_quendl_filename","c.bin"],["_quendl_filesize","5000"])"), std::string::npos);
  EXPECT_NE(reports.find(R"(["_action","_quendl_complete_all"],["_quendl_total_count","3"],["_quendl_complete_count","3"],["_quendl_incomplete_count","0"])"),
            std::string::npos) << reports;
}

TEST_F(DownloadWindow, GivingUpMarksTheFileFailedAndCloseTickedClosesWithoutAsking) {
  StartServer();
  const std::string a = Bytes(3000, 4);
  WriteFile(Source() + "/a.bin", a);
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","property":[{"VelaAutoClose":true,"DownloadCompleteURL":")" + Url("/report") +
                 R"("}],"files":[{"url":")" + Url("/files/missing.bin") + R"(","name":"missing.bin","size":"10"},
      {"url":")" + Url("/files/a.bin") + R"(","name":"a.bin","size":"3000"}]})");
  // Kept for after the run: the window closes itself when the work ends.
  wxWeakRef<wxWindow> alive(frame);
  // Held as the application holds it: the reports outlive the window.
  const std::shared_ptr<ReportSender> reports = frame->ShareReportSender();
  bool finished = false;
  wxTEST_DIALOG(finished = (frame->Press(DLPModuleFrameBase::ID_START), PumpUntil([&] { return !alive; }, 60000)),
                EndsWith<ErrorDlg>(ANSWER_GIVE_UP));
  EXPECT_TRUE(finished) << "Close ticked and every file finished or failed: no question";
  frame = nullptr;
  EXPECT_TRUE(ReadFile(Save() + "/a.bin") == a);
  ASSERT_TRUE(PumpUntil([&] { return ReadFile(Reports()).find("complete_all") != std::string::npos; }, 20000));
  EXPECT_NE(ReadFile(Reports()).find(R"(["_quendl_total_count","2"],["_quendl_complete_count","1"],["_quendl_incomplete_count","1"])"),
            std::string::npos);
}

// Quitting (close mode 2) while the existing-file question is open: the
// question ends, the worker stops, and the window goes without anything
// left waiting.
TEST_F(DownloadWindow, QuitWhileTheExistingFileQuestionIsOpen) {
  StartServer();
  WriteFile(Source() + "/a.bin", Bytes(1000, 5));
  WriteFile(Save() + "/a.bin", "old");
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","property":[{"VelaCloseMode":"2"}],"files":[
      {"url":")" + Url("/files/a.bin") + R"(","name":"a.bin","size":"1000"}]})");
  AskSaveAsDlg* dialog = frame->GetAskSaveAsDialog();
  bool asked = false;
  dialog->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& e) {
    e.Skip();
    asked = true;
    // Inside the question's own loop, as a tray Exit would come.
    frame->CallAfter([this] { frame->Close(); });
  });
  wxWeakRef<wxWindow> alive(frame);
  frame->Press(DLPModuleFrameBase::ID_START);
  EXPECT_TRUE(PumpUntil([&] { return !alive; }, 30000));
  frame = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_EQ(ReadFile(Save() + "/a.bin"), "old");
}

// The session ends while the close dialog asks: the window goes as at a
// quit, without asking, with one cancel report, and the asking close that
// was under way neither restarts the worker nor reports again.
TEST_F(DownloadWindow, SessionEndWhileTheCloseDialogAsks) {
  StartServer();
  WriteFile(Source() + "/a.bin", Bytes(1000, 5));
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","property":[{"VelaCloseMode":"0","DownloadCompleteURL":")" +
                 Url("/report") + R"("}],"files":[
      {"url":")" + Url("/~delay_ms=60000/files/a.bin") + R"(","name":"a.bin","size":"1000"}]})");
  int workersMade = 0;
  frame->workersMade = &workersMade;
  std::shared_ptr<ReportSender> reports = frame->ShareReportSender();
  bool asked = false;
  frame->GetCloseDialog()->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& e) {
    e.Skip();
    asked = true;
    frame->CallAfter([this] { frame->Close(/*force=*/true); });
  });
  wxWeakRef<wxWindow> alive(frame);
  frame->Press(DLPModuleFrameBase::ID_START);
  PumpFor(200);
  frame->Close();
  EXPECT_TRUE(PumpUntil([&] { return !alive; }, 30000));
  frame = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_EQ(workersMade, 1);
  EXPECT_TRUE(reports->Drain(20000, nullptr));
  const std::string sent = ReadFile(Reports());
  EXPECT_EQ(sent.find("_quendl_cancel"), sent.rfind("_quendl_cancel"));
  EXPECT_NE(sent.find(R"(["_quendl_total_count","1"],["_quendl_complete_count","0"])"), std::string::npos) << sent;
}

// Start locks the folder choice for the run, Pause frees it and stops the
// worker even while the server keeps silent.
TEST_F(DownloadWindow, StartAndPauseSwitchTheFolderChoice) {
  StartServer();
  WriteFile(Source() + "/a.bin", Bytes(1000, 6));
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","files":[
      {"url":")" + Url("/~delay_ms=60000/files/a.bin") + R"(","name":"a.bin","size":"1000"}]})");
  frame->Press(DLPModuleFrameBase::ID_START);
  EXPECT_NE(frame->GetWorker(), nullptr);
  EXPECT_FALSE(frame->Enabled(DLPModuleFrameBase::ID_CHANGE_FOLDER));
  EXPECT_FALSE(frame->Enabled(DLPModuleFrameBase::ID_START));
  EXPECT_TRUE(frame->Enabled(DLPModuleFrameBase::ID_PAUSE));
  PumpFor(300);
  frame->Press(DLPModuleFrameBase::ID_PAUSE);
  EXPECT_EQ(frame->GetWorker(), nullptr);
  EXPECT_TRUE(frame->Enabled(DLPModuleFrameBase::ID_CHANGE_FOLDER));
  EXPECT_TRUE(frame->Enabled(DLPModuleFrameBase::ID_START));
  EXPECT_FALSE(frame->Enabled(DLPModuleFrameBase::ID_PAUSE));
  PumpFor(50);
  EXPECT_EQ(frame->GetFileList()->GetRowStatus(0), STATUS_WAITING) << "no byte came: nothing to resume";
}

// A file paused part-way and started again after the folder was changed
// finishes in the new folder, the one Open Folder shows; the old folder
// keeps the part it had.
TEST_F(DownloadWindow, PausedFileFinishesInTheFolderChosenSince) {
  StartServer();
  const std::string a = Bytes(400000, 7);
  WriteFile(Source() + "/a.bin", a);
  frame->SetFolder(W(Save()));
  // Slow the first answer only: the one after the Pause comes at once.
  frame->TakeJob(R"({"product":"QuenDL","property":[{"DownloadReadBlockSize":"4096"}],"files":[
      {"url":")" + Url("/~chunk_size=16384/~chunk_delay_ms=100/~times=1/files/a.bin") +
                 R"(","name":"a.bin","size":"400000"}]})");
  frame->Press(DLPModuleFrameBase::ID_START);
  auto& record = static_cast<DownloadFileRecord&>(frame->GetRecordAt(0));
  ASSERT_TRUE(PumpUntil([&] { return record.done > 0; }, 30000));
  frame->Press(DLPModuleFrameBase::ID_PAUSE);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetFileList()->GetRowStatus(0) == STATUS_STOPPED; }, 10000));
  const std::string before = ReadFile(Save() + "/a.bin");
  ASSERT_LT(before.size(), a.size());

  const std::string moved = m_dir + "/moved";
  fs::create_directories(moved);
  frame->SetFolder(W(moved));
  ASSERT_TRUE(StartAndWait());
  EXPECT_EQ(frame->GetFileList()->GetRowStatus(0), STATUS_DONE);
  EXPECT_TRUE(ReadFile(moved + "/a.bin") == a);
  EXPECT_EQ(record.savePath, W(moved + "/a.bin"));
  EXPECT_TRUE(ReadFile(Save() + "/a.bin") == before) << "the old folder keeps its part";
}

// Where a file's bytes are is what the worker said, never what a row text
// says: the row writes every backslash as "/", which on this system names
// another file.
TEST_F(DownloadWindow, SavePathComesFromTheWorkerNotFromTheRowText) {
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","files":[{"url":"http://h/1","name":"a.bin","size":"1000"}]})");
  const wxString chosen = W(m_dir + "/chosen/we\\ird.bin");
  frame->KeepSavePath(0, chosen, true);
  TransferRowText row;
  row.fileName = "a.bin";
  row.fullPath = chosen;
  row.fileSize = 1000;
  row.sendSize = 400;
  row.dataIndex = 0;
  row.status = STATUS_STOPPED;
  wxCommandEvent event = MakeTransferEvent(EVT_TRANSFER_ROW, 0, row.Write(true));
  frame->GetEventHandler()->ProcessEvent(event);
  ASSERT_EQ(frame->GetFileList()->GetRowStatus(0), STATUS_STOPPED);
  DownloadFileRecord next;
  ASSERT_TRUE(frame->NextFile(next, {}));
  EXPECT_EQ(next.savePath, chosen);
  EXPECT_TRUE(next.savePathChosen);
  EXPECT_EQ(next.status, STATUS_STOPPED);
  // What the worker posted last counts before a row the window has yet to apply.
  EXPECT_FALSE(frame->NextFile(next, {{0, STATUS_DONE}}));
}

// Only http and https go out, whatever the case of the scheme; a name is
// shown as the path below the folder it lands at, and one that would land
// on a hidden file or folder is refused before Start, like any other that
// leaves the folder.
TEST_F(DownloadWindow, OnlyWebSchemesInAnyCaseAndNamesBelowTheFolder) {
  StartServer();
  const std::string a = Bytes(3000, 8);
  WriteFile(Source() + "/a.bin", a);
  frame->SetFolder(W(Save()));
  const std::string port = std::to_string(m_port);
  struct Case {
    std::string url;
    const char* name;
    const char* shown;
    const char* refusal;  // null: downloaded
  };
  const std::vector<Case> cases = {
      {"HTTP://127.0.0.1:" + port + "/files/a.bin", "sub\\upper.bin", "sub/upper.bin", nullptr},
      {"Http://127.0.0.1:" + port + "/files/a.bin", "./mixed.bin", "mixed.bin", nullptr},
      {"ftp://127.0.0.1:" + port + "/files/a.bin", "ftp.bin", "ftp.bin", "ID_VELA_STR_REFUSED_SCHEME"},
      {"file:///etc/hostname", "file.bin", "file.bin", "ID_VELA_STR_REFUSED_SCHEME"},
      {"127.0.0.1:" + port + "/files/a.bin", "bare.bin", "bare.bin", "ID_VELA_STR_REFUSED_SCHEME"},
      {Url("/files/a.bin"), ".config/autostart/x.desktop", ".config/autostart/x.desktop", "ID_VELA_STR_REFUSED_NAME"},
      {Url("/files/a.bin"), "docs/.bashrc", "docs/.bashrc", "ID_VELA_STR_REFUSED_NAME"},
      {Url("/files/a.bin"), "../up.bin", "../up.bin", "ID_VELA_STR_REFUSED_NAME"},
  };
  std::string files;
  for (const Case& c : cases) {
    if (!files.empty()) files += ",";
    std::string name = c.name;
    for (std::size_t at = 0; (at = name.find('\\', at)) != std::string::npos; at += 2) name.insert(at, "\\");
    files += R"({"url":")" + c.url + R"(","name":")" + name + R"(","size":"3000"})";
  }
  frame->TakeJob(R"({"product":"QuenDL","files":[)" + files + "]}");
  QuenListCtrl* list = frame->GetFileList();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url + " " + cases[i].name);
    const int row = static_cast<int>(i);
    EXPECT_EQ(list->GetCellText(row, 0), W(cases[i].shown));
    EXPECT_EQ(list->GetRowStatus(row), cases[i].refusal ? STATUS_FAILED : STATUS_WAITING);
    if (cases[i].refusal) {
      EXPECT_EQ(list->GetCellText(row, 2), StringCatalog::Get()->GetText(cases[i].refusal));
    }
  }
  // No network question: nothing refused is ever tried.
  ASSERT_TRUE(StartAndWait());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url + " " + cases[i].name);
    EXPECT_EQ(list->GetRowStatus(static_cast<int>(i)), cases[i].refusal ? STATUS_FAILED : STATUS_DONE);
  }
  EXPECT_TRUE(ReadFile(Save() + "/sub/upper.bin") == a);
  EXPECT_TRUE(ReadFile(Save() + "/mixed.bin") == a);
  EXPECT_FALSE(fs::exists(Save() + "/.config"));
  EXPECT_FALSE(fs::exists(Save() + "/docs"));
  EXPECT_EQ(Logged("files").size(), 2u) << "only the two web URLs were asked for";
}

// A folder a job sets is taken only when it is a folder here already and
// no share; it is shown whole, marked as the job's, and Start never
// remembers it. One it cannot take leaves the user's remembered folder.
TEST_F(DownloadWindow, JobFoldersAreCheckedShownWholeAndNeverRemembered) {
  const std::string remembered = m_dir + "/remembered";
  fs::create_directories(remembered);
  WriteDownloadFolder(W(remembered));
  const std::string jobFolder = m_dir + "/set by the job/with a rather long path below it";
  fs::create_directories(jobFolder);
  WriteFile(m_dir + "/program.sh", "#!/bin/sh\n");
  struct Case {
    std::string setFolder;
    std::string expected;
    bool byJob;
  };
  const std::vector<Case> cases = {
      {jobFolder, jobFolder, true},
      {m_dir + "/missing", remembered, false},
      {m_dir + "/program.sh", remembered, false},
      {"relative/folder", remembered, false},
      {"//server/share", remembered, false},
      {jobFolder, jobFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setFolder);
    frame->TakeJob(R"({"product":"QuenDL","property":[{"SetFolder":")" + c.setFolder +
                   R"("}],"files":[{"url":"ftp://h/x","name":"x.bin","size":"1"}]})");
    EXPECT_EQ(frame->GetSaveFolder(), W(c.expected));
    EXPECT_EQ(frame->IsFolderSetByJob(), c.byJob);
    if (c.byJob) {
      EXPECT_EQ(frame->GetFolderText(), W(c.expected) + StringCatalog::Get()->GetText("ID_VELA_STR_JOB_FOLDER"));
    } else {
      EXPECT_EQ(frame->GetFolderText(), DLPModuleFrame::ShortenFolder(W(c.expected)));
    }
  }
  // Start with the job's folder shown: the remembered one stays.
  ASSERT_TRUE(StartAndWait());
  EXPECT_EQ(ReadDownloadFolder(), W(remembered));
}

// A job's report goes only to the site of its files, with the cookie of
// those files; a report URL on another site (here the same server under
// another name) is refused, its files' results stay, and the window says
// so once.
TEST_F(DownloadWindow, ReportsGoOnlyToTheSiteOfTheJobsFiles) {
  StartServer();
  WriteFile(Source() + "/a.bin", Bytes(2000, 9));
  frame->SetFolder(W(Save()));
  const std::string elsewhere = "http://localhost:" + std::to_string(m_port) + "/report/elsewhere";
  frame->TakeJob(R"({"product":"QuenDL","property":[{"DownloadCompleteURL":")" + elsewhere + R"("}],"files":[
      {"url":")" + Url("/files/a.bin") + R"(","name":"one/a.bin","size":"2000","cookie":"sid=one"},
      {"url":")" + Url("/files/a.bin") + R"(","name":"two/a.bin","size":"2000","cookie":"sid=two"}]})");
  frame->TakeJob(R"({"product":"QuenDL","property":[{"DownloadCompleteURL":")" + Url("/report/own") + R"("}],"files":[
      {"url":")" + Url("/files/a.bin") + R"(","name":"three/a.bin","size":"2000","cookie":"sid=three"}]})");
  bool finished = false;
  wxTEST_DIALOG((finished = StartAndWait(), PumpUntil([&] { return frame->ReportRefusalsShown() > 0; }, 20000)),
                wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(finished);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(frame->GetFileList()->GetRowStatus(row), STATUS_DONE);
  EXPECT_TRUE(frame->ToldReportRefused(0));
  EXPECT_FALSE(frame->ToldReportRefused(1));
  ASSERT_TRUE(frame->ShareReportSender()->Flush(20000));
  const auto reports = ReportFields();
  ASSERT_EQ(reports.size(), 2u) << ReadFile(Reports());
  EXPECT_EQ(reports[0], (std::vector<std::string>{"path=/report/own", "_action=_quendl_complete",
                                                  "_quendl_session=sid=three", "_quendl_filename=a.bin",
                                                  "_quendl_filesize=2000"}));
  EXPECT_EQ(reports[1], (std::vector<std::string>{"path=/report/own", "_action=_quendl_complete_all",
                                                  "_quendl_total_count=1", "_quendl_complete_count=1",
                                                  "_quendl_incomplete_count=0"}));
  for (const JsonValue& r : Logged("report")) EXPECT_EQ(r["headers"]["Cookie"].AsText(), "sid=three");
  EXPECT_EQ(frame->ReportRefusalsShown(), 1);
}

// A job that comes while files move waits for the user's own Start: the
// running work neither takes its files nor its settings (folder, user
// agent, report URL); then each file goes as its own job said.
TEST_F(DownloadWindow, AJobThatComesDuringTheWorkWaitsForStartAndKeepsItsSettings) {
  StartServer();
  const std::string a = Bytes(400000, 10), b = Bytes(3000, 11);
  WriteFile(Source() + "/a.bin", a);
  WriteFile(Source() + "/b.bin", b);
  const std::string later = m_dir + "/later";
  fs::create_directories(later);
  frame->SetFolder(W(Save()));
  frame->TakeJob(R"({"product":"QuenDL","property":[{"useragent":"First","DownloadReadBlockSize":"4096",
      "DownloadCompleteURL":")" + Url("/report/first") + R"("}],"files":[
      {"url":")" + Url("/~chunk_size=16384/~chunk_delay_ms=100/files/a.bin") + R"(","name":"a.bin","size":"400000"}]})");
  frame->Press(DLPModuleFrameBase::ID_START);
  auto& first = static_cast<DownloadFileRecord&>(frame->GetRecordAt(0));
  ASSERT_TRUE(PumpUntil([&] { return first.done > 0; }, 30000));
  ASSERT_NE(frame->GetWorker(), nullptr);
  frame->TakeJob(R"({"product":"QuenDL","property":[{"useragent":"Second","SetFolder":")" + later +
                 R"(","DownloadCompleteURL":")" + Url("/report/second") + R"("}],"files":[
      {"url":")" + Url("/files/b.bin") + R"(","name":"b.bin","size":"3000"}]})");
  ASSERT_TRUE(PumpUntil([&] { return !frame->GetWorker() && frame->Enabled(DLPModuleFrameBase::ID_START); }, 60000));
  QuenListCtrl* list = frame->GetFileList();
  EXPECT_EQ(list->GetRowStatus(0), STATUS_DONE);
  EXPECT_EQ(list->GetRowStatus(1), STATUS_WAITING) << "taken without the user's Start";
  EXPECT_TRUE(ReadFile(Save() + "/a.bin") == a) << "the running work kept its folder";
  EXPECT_FALSE(fs::exists(later + "/a.bin"));
  EXPECT_EQ(frame->GetSaveFolder(), W(later)) << "the new job's folder shows once the work has ended";

  ASSERT_TRUE(StartAndWait());
  EXPECT_EQ(list->GetRowStatus(1), STATUS_DONE);
  EXPECT_TRUE(ReadFile(later + "/b.bin") == b);
  for (const JsonValue& r : Logged("files")) {
    const bool isA = r["path"].AsText().find("a.bin") != std::string::npos;
    EXPECT_EQ(r["headers"]["User-Agent"].AsText(), isA ? "First" : "Second") << r["path"].AsText();
  }
  ASSERT_TRUE(frame->ShareReportSender()->Flush(20000));
  const auto reports = ReportFields();
  ASSERT_EQ(reports.size(), 4u) << ReadFile(Reports());
  EXPECT_EQ(reports[0][0] + " " + reports[0][1], "path=/report/first _action=_quendl_complete");
  EXPECT_EQ(reports[1][0] + " " + reports[1][1] + " " + reports[1][2],
            "path=/report/first _action=_quendl_complete_all _quendl_total_count=1");
  EXPECT_EQ(reports[2][0] + " " + reports[2][1], "path=/report/second _action=_quendl_complete");
  EXPECT_EQ(reports[3][0] + " " + reports[3][1] + " " + reports[3][2],
            "path=/report/second _action=_quendl_complete_all _quendl_total_count=1");
}

}  // namespace
