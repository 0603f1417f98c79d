// The upload window in-process: job intake, row-update texts, Remove with
// and without its question, close modes, and a whole run against the
// reference server with its reports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/utils.h>
#include <wx/testing.h>
#include <wx/weakref.h>

#include "hostlink/StringCatalog.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "json/JsonReader.h"
#include "platform/Formatting.h"
#include "support/ReferenceServer.h"
#include "support/TestEnv.h"
#include "support/WxTestUtil.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"
#include "ui/QuenULGrid.h"
#include "upload/ULPModuleFrame.h"
#include "upload/UploadJob.h"
#include "window/DLCloseDialog.h"
#include "window/DLPModuleTaskIcon.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
wxString Text(const char* key) { return StringCatalog::Get()->GetText(key); }

// The window with its job intake and labels within reach of the test.
class TestFrame : public ULPModuleFrame {
public:
  void TakeJob(const std::string& json) {
    wxMutexLocker lock(GetListMutex());
    OnJobText(W(json));
  }
  wxString TimeLeft() const { return m_timeLeftText->GetLabel(); }
  wxString Progress() const { return m_progressText->GetLabel(); }
  wxString Rate() const { return m_rateText->GetLabel(); }
  wxString CurrentFile() const { return m_currentFileText->GetLabel(); }
  int Gauge() const { return m_gauge->GetValue(); }
  bool StartEnabled() const { return m_startButton->IsEnabled(); }
  bool PauseEnabled() const { return m_pauseButton->IsEnabled(); }
  void Press(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(FindWindow(id));
    FindWindow(id)->GetEventHandler()->ProcessEvent(event);
  }
  void Row(std::int32_t index, std::int64_t size, std::int64_t sent, std::int32_t status,
           std::int64_t elapsedMs = 0, const wxString& speed = wxString(),
           const wxString& path = "/d/file.bin") {
    TransferRowText row;
    row.speed = speed;
    row.totalTimeMs = elapsedMs;
    row.fullPath = path;
    row.fileSize = size;
    row.sendSize = sent;
    row.dataIndex = index;
    row.status = status;
    wxCommandEvent event = MakeTransferEvent(EVT_TRANSFER_ROW, 0, row.Write(false));
    ProcessWindowEvent(event);
  }
};

// A job of files with the given sizes (paths /d/0.bin, /d/1.bin, ...).
std::string Job(const std::vector<std::int64_t>& sizes, const std::string& property = "{}",
                const std::string& postData = "[]", const std::string& action = "http://127.0.0.1:9/upload",
                const std::string& folder = "/d") {
  std::string files;
  static int serial = 0;
  // The page is on the action's site, as the job's reports must be.
  const std::string page = action.substr(0, action.find('/', action.find("://") + 3)) + "/page.html";
  for (std::int64_t size : sizes) {
    if (!files.empty()) files += ",";
    files += R"({"url":")" + page + R"(","action":")" + action + R"(","path":")" + folder + "/" +
             std::to_string(serial++) + R"(.bin","size":")" + std::to_string(size) +
             R"(","cookie":"","charset":"UTF-8","target_path":"/in"})";
  }
  return R"({"product":"QuenUL","property":[)" + property + R"(],"files":[)" + files +
         R"(],"PostDatas":)" + postData + "}";
}

class UploadWindow : public ::testing::Test {
protected:
  void SetUp() override {
    frame = new TestFrame;
    frame->SetupWindow("en");
    list = frame->GetFileList();
  }
  void TearDown() override {
    if (ref) delete frame;
    PumpFor(10);
    delete StringCatalog::Get();
  }
  TestFrame* frame = nullptr;
  wxWeakRef<TestFrame> ref{nullptr};
  QuenListCtrl* list = nullptr;
  void Track() { ref = frame; }
};

TEST_F(UploadWindow, JobsAppendRowsAndReplaceSettingsAndPostData) {
  Track();
  frame->TakeJob(Job({1000, 2000}, R"({"ProgramTitle":"Sending files","VelaCloseMode":"1","UploadDataSize":"0"})",
                     R"([{"header":"a","value":"1"}])"));
  frame->TakeJob(Job({3000, 4000}, R"({"useragent":"UA","UploadDataSize":"65536"})",
                     R"([{"header":"b","value":"2"}])"));
  ASSERT_EQ(list->GetRowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(list->GetItemData(row), row);
    EXPECT_EQ(list->GetRowStatus(row), STATUS_WAITING);
    EXPECT_EQ(list->GetCellText(row, 2), Text("ID_VELA_STR_WAIT"));
  }
  EXPECT_EQ(list->GetCellText(0, 0), "0.bin");
  EXPECT_EQ(list->GetCellText(3, 1), FormatSignedSize(4000));
  const std::vector<UploadFileRecord> records = frame->GetRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3].size, 4000);
  EXPECT_EQ(records[3].index, 3);
  // The second job's settings and post data alone; its absent title
  // reads "null" and becomes the title.
  const UploadJobSettings settings = frame->GetSettings();
  EXPECT_EQ(settings.pieceSize, 65536);
  EXPECT_EQ(settings.userAgent, "UA");
  EXPECT_EQ(frame->GetCloseMode(), 0);
  EXPECT_EQ(frame->GetTitle(), "null");
  ASSERT_EQ(frame->GetPostData().size(), 1u);
  EXPECT_EQ(frame->GetPostData()[0].first, "b");

  // A job that does not parse, or another product's, changes nothing.
  frame->TakeJob(R"({"product":"QuenUL","files":[{"path":x}]})");
  frame->TakeJob(R"({"product":"QuenDL","property":[{"ProgramTitle":"other"}],"files":[{"path":"/x"}]})");
  EXPECT_EQ(list->GetRowCount(), 4);
  EXPECT_EQ(frame->GetTitle(), "null");
}

TEST_F(UploadWindow, TitleGoesToTheWindowAndTheTray) {
  Track();
  DLPModuleTaskIcon* tray = frame->GetTrayIcon();
  tray->SetState(true, true);  // animating, as while uploading
  frame->TakeJob(Job({1}, R"({"ProgramTitle":"My upload","VelaCloseMode":2})"));
  EXPECT_EQ(frame->GetTitle(), "My upload");
  EXPECT_EQ(tray->GetShownTooltip(), "My upload");
  EXPECT_EQ(tray->GetAnimationTimer(), nullptr);
  EXPECT_EQ(frame->GetCloseMode(), 2);
}

// A path that makes the system contact another machine (with the user's
// credentials on Windows) is refused as it arrives; every other row shows,
// when the pointer rests on it, the whole path that leaves the machine, a
// link as where it leads.
TEST_F(UploadWindow, NetworkPathsAreRefusedAndRowsShowWhereEachFileLeads) {
  Track();
  char templ[] = "/tmp/quen-upload-paths-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string dir = templ;
  fs::create_directories(dir + "/real");
  std::ofstream(dir + "/real/a.bin") << "abc";
  fs::create_symlink(dir + "/real/a.bin", dir + "/looks-harmless.bin");
  const std::string real = fs::canonical(dir + "/real/a.bin").string();
  struct Case {
    std::string jsonPath;  // as written in the job
    const char* refusal;
    std::string tip;
  };
  const std::vector<Case> cases = {
      {"//server/share/a.bin", "ID_VELA_STR_REFUSED_NETWORK_PATH", ""},
      {R"(\\\\server\\share\\b.bin)", "ID_VELA_STR_REFUSED_NETWORK_PATH", ""},
      {R"(\\\\?\\UNC\\server\\share\\c.bin)", "ID_VELA_STR_REFUSED_NETWORK_PATH", ""},
      {dir + "/looks-harmless.bin", nullptr, real},
      {dir + "/real/a.bin", nullptr, real},
  };
  std::string files;
  for (const Case& c : cases) {
    if (!files.empty()) files += ",";
    files += R"({"url":"http://127.0.0.1:9/page.html","action":"http://127.0.0.1:9/upload","path":")" + c.jsonPath +
             R"(","size":"3","cookie":"","charset":"UTF-8","target_path":"/in"})";
  }
  frame->TakeJob(R"({"product":"QuenUL","files":[)" + files + "]}");
  ASSERT_EQ(list->GetRowCount(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].jsonPath);
    const int row = static_cast<int>(i);
    EXPECT_EQ(list->GetRowStatus(row), cases[i].refusal ? STATUS_FAILED : STATUS_WAITING);
    EXPECT_EQ(list->GetCellText(row, 2), Text(cases[i].refusal ? cases[i].refusal : "ID_VELA_STR_WAIT"));
    EXPECT_EQ(list->GetRowTip(row), W(cases[i].tip));
  }
  // A worker never takes a refused file.
  UploadFileRecord next;
  ASSERT_TRUE(frame->NextFile(next, {}));
  EXPECT_EQ(next.index, 3);
  fs::remove_all(dir);
}

TEST_F(UploadWindow, RowUpdatesSetCellsAndLines) {
  Track();
  frame->TakeJob(Job({100, 4 * 1024 * 1024 - 100}));
  // 29 of 100 in double precision falls just below 29 %.
  frame->Row(0, 100, 29, STATUS_TRANSFERRING, 0, "1.00KB/sec", "/d/some file.bin");
  EXPECT_EQ(list->GetCellText(0, 2), "28");
  EXPECT_EQ(list->GetRowStatus(0), STATUS_TRANSFERRING);
  EXPECT_EQ(frame->Rate(), Text("ID_VELA_STR_TRANSFER_RATE") + "1.00KB/sec");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "some file.bin");

  // Elapsed 10 s with 1 MiB of 4 MiB: 30 s left.
  frame->Row(1, 4 * 1024 * 1024 - 100, 1024 * 1024 - 29, STATUS_TRANSFERRING, 10000);
  EXPECT_EQ(frame->TimeLeft(), Text("ID_VELA_STR_TILE_LEFT") + "00:00:30");
  EXPECT_EQ(frame->Progress(), Text("ID_VELA_STR_PROGRESS") + "1.00MB / 4.00MB");
  EXPECT_EQ(frame->Gauge(), 25);
  // An empty rate keeps the last one.
  EXPECT_EQ(frame->Rate(), Text("ID_VELA_STR_TRANSFER_RATE") + "1.00KB/sec");

  struct Case {
    std::int32_t status;
    std::int64_t sent;
    wxString cell;
  } cases[] = {
      {STATUS_DONE, 100, "100," + Text("ID_VELA_STR_DONE")},
      {STATUS_STOPPED, 50, "50," + Text("ID_VELA_STR_SEND")},
      {STATUS_FAILED, 50, Text("ID_VELA_STR_FAILED")},
      {STATUS_SKIPPED, 0, Text("ID_VELA_STR_CLOSE_DLG_CANCEL")},
  };
  for (const Case& c : cases) {
    frame->Row(0, 100, c.sent, c.status);
    EXPECT_EQ(list->GetCellText(0, 2), c.cell) << c.status;
    EXPECT_EQ(list->GetRowStatus(0), c.status);
  }
  // An index that no row has: totals and lines, no cell.
  frame->Row(77, 10, 5, STATUS_TRANSFERRING);
  EXPECT_EQ(list->GetCellText(0, 2), Text("ID_VELA_STR_CLOSE_DLG_CANCEL"));
  EXPECT_EQ(list->GetCellText(1, 2), "24");
}

// Several files moving at once: the amount and the time left count every
// file, the rate line shows the worker's (summed) rate, and the current-file
// line names the first moving file in list order, as ▲ and ▼ leave it.
TEST_F(UploadWindow, SeveralMovingFilesShareTheTopLines) {
  Track();
  frame->TakeJob(Job({1000, 2000, 4000}));
  frame->Row(2, 4000, 1000, STATUS_TRANSFERRING, 1000, "3.00KB/sec", "/d/c.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "c.bin");
  frame->Row(0, 1000, 500, STATUS_TRANSFERRING, 2000, "", "/d/a.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "a.bin");
  // 1500 of 7000 bytes in 2 s: 7.3 s left.
  EXPECT_EQ(frame->Progress(), Text("ID_VELA_STR_PROGRESS") + FormatSignedSize(1500) + " / " + FormatSignedSize(7000));
  EXPECT_EQ(frame->TimeLeft(), Text("ID_VELA_STR_TILE_LEFT") + "00:00:07");
  EXPECT_EQ(frame->Rate(), Text("ID_VELA_STR_TRANSFER_RATE") + "3.00KB/sec");
  // A later row of a file further down leaves the line on the first.
  frame->Row(2, 4000, 2000, STATUS_TRANSFERRING, 2500, "5.00KB/sec", "/d/c.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "a.bin");
  EXPECT_EQ(frame->Rate(), Text("ID_VELA_STR_TRANSFER_RATE") + "5.00KB/sec");
  EXPECT_EQ(frame->Progress(), Text("ID_VELA_STR_PROGRESS") + FormatSignedSize(2500) + " / " + FormatSignedSize(7000));

  // The third row moved to the top: it is now the first moving file.
  list->GetGrid()->ClearSelection();
  list->GetGrid()->SelectRow(2);
  frame->Press(1011);
  frame->Press(1011);
  frame->Row(0, 1000, 700, STATUS_TRANSFERRING, 3000, "", "/d/a.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "c.bin");
  // The first moving file ends: the line goes to the next one still moving.
  frame->Row(2, 4000, 4000, STATUS_DONE, 0, "", "/d/c.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "a.bin");
  // None moves: the line names the file of the last row, as with one file.
  frame->Row(0, 1000, 1000, STATUS_DONE, 0, "", "/d/a.bin");
  EXPECT_EQ(frame->CurrentFile(), Text("ID_VELA_STR_CURRENT_FILE") + "a.bin");
  EXPECT_EQ(frame->Progress(), Text("ID_VELA_STR_PROGRESS") + FormatSignedSize(5000) + " / " + FormatSignedSize(7000));
}

TEST_F(UploadWindow, RemoveAsksOnlyForAMovingFile) {
  Track();
  frame->TakeJob(Job({10, 20, 30}));
  frame->Row(1, 20, 5, STATUS_TRANSFERRING);

  // A waiting row goes without a question.
  list->GetGrid()->SelectRow(0);
  frame->Press(1010);
  ASSERT_EQ(list->GetRowCount(), 2);
  EXPECT_EQ(list->GetItemData(0), 1);
  EXPECT_EQ(frame->GetRecords().size(), 2u);
  EXPECT_EQ(frame->Progress(), Text("ID_VELA_STR_PROGRESS") + FormatSignedSize(5) + " / " + FormatSignedSize(50));

  // The moving row: answered No keeps it, Yes removes it.
  list->GetGrid()->SelectRow(0);
  wxTEST_DIALOG(frame->Press(1010), wxExpectModal<wxMessageDialog>(wxID_NO));
  EXPECT_EQ(list->GetRowCount(), 2);
  list->GetGrid()->SelectRow(0);
  wxTEST_DIALOG(frame->Press(1010), wxExpectModal<wxMessageDialog>(wxID_YES));
  ASSERT_EQ(list->GetRowCount(), 1);
  EXPECT_EQ(list->GetItemData(0), 2);
  ASSERT_EQ(frame->GetRecords().size(), 1u);
  EXPECT_EQ(frame->GetRecords()[0].index, 2);

  // Indexes stay unique after removals.
  frame->TakeJob(Job({40}));
  EXPECT_EQ(list->GetItemData(1), 3);
}

// The close dialog asks the upload question; what it answers, and what the
// close modes do without it.
class CloseExpectation : public wxExpectModalBase<DLCloseDialog, CloseExpectation> {
public:
  CloseExpectation(int answer, wxString* message) : m_answer(answer), m_message(message) {}

protected:
  int OnInvoked(DLCloseDialog* dialog) const override {
    for (wxWindow* panel : dialog->GetChildren())
      for (wxWindow* child : panel->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) *m_message = text->GetLabel();
    return m_answer;
  }

private:
  int m_answer;
  wxString* m_message;
};

// A notification area in the test's display, for the duration of a test.
struct Trayer {
  Trayer() {
    if (wxFileExists("/usr/bin/trayer"))
      pid = wxExecute("/usr/bin/trayer --edge top --align right --widthtype pixel --width 96",
                      wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
  }
  ~Trayer() {
    if (pid > 0) wxKill(pid, wxSIGTERM, nullptr, wxKILL_CHILDREN);
  }
  long pid = 0;
};

TEST_F(UploadWindow, CloseModes) {
  Track();
  Trayer trayer;
  if (trayer.pid <= 0) GTEST_SKIP() << "trayer is not installed";
  ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 10000));
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

  // Mode 0 asks; Cancel keeps the window, Minimize hides it.
  frame->TakeJob(Job({10}, R"({"VelaCloseMode":"0"})"));
  wxString message;
  wxTEST_DIALOG(frame->Close(), CloseExpectation(CLOSE_CANCEL, &message));
  EXPECT_EQ(message, Text("ID_VELA_STR_CLOSE_DLG_MSG_UL"));
  EXPECT_NE(message, Text("ID_VELA_STR_CLOSE_DLG_MSG_DL"));
  PumpFor(50);
  ASSERT_TRUE(ref);
  EXPECT_TRUE(frame->IsShown());
  wxTEST_DIALOG(frame->Close(), CloseExpectation(CLOSE_MINIMIZE_TO_TRAY, &message));
  EXPECT_TRUE(PumpUntil([&] { return !frame->IsShown(); }));
  ASSERT_TRUE(ref);
  frame->Show();

  // Mode 1 hides without asking.
  frame->TakeJob(Job({10}, R"({"VelaCloseMode":"1"})"));
  frame->Close();
  EXPECT_TRUE(PumpUntil([&] { return !frame->IsShown(); }));
  ASSERT_TRUE(ref);
  frame->Show();

  // Mode 2 quits without asking.
  frame->TakeJob(Job({10}, R"({"VelaCloseMode":"2"})"));
  frame->Close();
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fields of the report lines, each as (action, fields in order).
std::vector<std::vector<std::pair<std::string, std::string>>> Reports(const ReferenceServer& server) {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  for (const std::string& line : server.ReportLines()) {
    JsonValue json;
    JsonReader reader;
    if (!reader.Parse(line, json)) continue;
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 0; i < json["fields"].Size(); ++i)
      fields.emplace_back(json["fields"][i][std::size_t{0}].AsText(), json["fields"][i][1].AsText());
    out.push_back(fields);
  }
  return out;
}

std::string FieldOf(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return "(absent)";
}

// Start to the end of the work through the window: the files arrive, each
// finished file is reported with its fields in order, then the counts; a
// quit afterwards has nothing unfinished to cancel.
TEST_F(UploadWindow, UploadsAndReports) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string dir = temp.Path();
  {
    std::ofstream(dir + "/0.bin", std::ios::binary) << std::string(300000, 'a');
  }
  const std::string property = R"({"UploadDataSize":"100000","CompleteURL":")" + server.Url("/report") +
                               R"(","VelaCloseMode":"2"})";
  // The first file exists (under the name Job() gives it), the second does not.
  const std::string job = Job({300000, 5}, property, R"([{"header":"sid","value":"7"}])", server.Url("/upload"), dir);
  frame->TakeJob(job);
  std::vector<UploadFileRecord> records = frame->GetRecords();
  ASSERT_EQ(records.size(), 2u);
  fs::rename(dir + "/0.bin", std::string(records[0].path.utf8_str()));

  frame->Press(1013);
  EXPECT_FALSE(frame->StartEnabled());
  EXPECT_TRUE(frame->PauseEnabled());
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 60000));
  EXPECT_TRUE(frame->StartEnabled());
  EXPECT_FALSE(frame->PauseEnabled());
  records = frame->GetRecords();
  EXPECT_EQ(records[0].status, STATUS_DONE);
  EXPECT_EQ(records[1].status, STATUS_FAILED);
  const std::string name0 = std::string(UploadJob::DisplayName(records[0].path).utf8_str());
  EXPECT_TRUE(ReadAll(server.store + "/in/" + name0) == std::string(300000, 'a'));

  ASSERT_TRUE(PumpUntil([&] { return Reports(server).size() >= 2; }, 20000));
  const auto reports = Reports(server);
  ASSERT_EQ(reports.size(), 2u);
  const std::vector<std::string> perFile = {
      "_action", "_quenul_filename", "_quenul_filesize", "_quenul_folder", "_quenul_sendbytes",
      "_quenul_status", "_quenul_file_code", "_quenul_file_offset", "_quenul_file_progress",
      "_quenul_file_session", "_quenul_file_index", "_quenul_file_origfilename",
      "_quenul_file_savefilename", "_quenul_file_filesize", "_quenul_file_folder",
      "_quenul_file_clientpath", "_quenul_file_savepath"};
  ASSERT_EQ(reports[0].size(), perFile.size());
  for (std::size_t i = 0; i < perFile.size(); ++i) EXPECT_EQ(reports[0][i].first, perFile[i]);
  EXPECT_EQ(FieldOf(reports[0], "_action"), "_quenul_complete");
  EXPECT_EQ(FieldOf(reports[0], "_quenul_filename"), name0);
  EXPECT_EQ(FieldOf(reports[0], "_quenul_filesize"), "300000");
  EXPECT_EQ(FieldOf(reports[0], "_quenul_sendbytes"), "300000");
  EXPECT_EQ(FieldOf(reports[0], "_quenul_status"), "3004");
  EXPECT_EQ(FieldOf(reports[0], "_quenul_file_index"), "3");
  EXPECT_EQ(FieldOf(reports[0], "_quenul_file_savepath"), "/in/" + name0);
  const std::vector<std::pair<std::string, std::string>> counts = {
      {"_action", "_quenul_complete_all"},
      {"_quenul_total_count", "2"},
      {"_quenul_complete_count", "1"},
      {"_quenul_incomplete_count", "1"}};
  EXPECT_EQ(reports[1], counts);

  // Nothing unfinished: a quit sends no cancel report.
  frame->Close();
  ASSERT_TRUE(PumpUntil([&] { return !ref; }));
  PumpFor(300);
  EXPECT_EQ(Reports(server).size(), 2u);
}

// Request log lines of the upload page: (action, _filename, _newname or "").
std::vector<std::vector<std::string>> UploadLog(const ReferenceServer& server) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : server.LogLines()) {
    JsonValue json;
    JsonReader reader;
    if (!reader.Parse(line, json) || json["page"].AsText() != "upload") continue;
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t i = 0; i < json["fields"].Size(); ++i)
      fields.emplace_back(json["fields"][i][std::size_t{0}].AsText(), json["fields"][i][1].AsText());
    const std::string newname = FieldOf(fields, "_newname");
    out.push_back({FieldOf(fields, "_action"), FieldOf(fields, "_filename"),
                   newname == "(absent)" ? "" : newname});
  }
  return out;
}

// A file of distinct bytes at path.
void WriteData(const std::string& path, std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

// Pause in the middle of a file stops it part-way; Start takes it up again
// under its server name, and the stored file equals its source. Remove of
// a waiting file restarts the worker, which goes on with the moving file.
TEST_F(UploadWindow, PauseAndRemoveWhileUploadingResumeTheMovingFile) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string dir = temp.Path();
  const std::size_t size = 4 * 1024 * 1024;
  // Each piece is answered after a while, so there is time to act.
  frame->TakeJob(Job({static_cast<std::int64_t>(size), 1000, 1000}, R"({"UploadDataSize":"262144"})", "[]",
                     server.Url("/~delay_ms=150/upload"), dir));
  const std::vector<UploadFileRecord> records = frame->GetRecords();
  for (std::size_t i = 0; i < records.size(); ++i)
    WriteData(std::string(records[i].path.utf8_str()), i == 0 ? size : 1000);
  const std::string name0 = std::string(UploadJob::DisplayName(records[0].path).utf8_str());
  const std::string name1 = std::string(UploadJob::DisplayName(records[1].path).utf8_str());
  const auto sent = [&] { return frame->GetRecords()[0].done; };

  DLPModuleTaskIcon* tray = frame->GetTrayIcon();
  frame->Press(1013);
  EXPECT_NE(tray->GetAnimationTimer(), nullptr);  // busy while files move
  ASSERT_TRUE(PumpUntil([&] { return sent() > 0; }, 20000));
  frame->Press(1014);
  EXPECT_EQ(frame->GetWorker(), nullptr);
  EXPECT_EQ(tray->GetAnimationTimer(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetRecords()[0].status == STATUS_STOPPED; }));
  EXPECT_EQ(list->GetRowStatus(0), STATUS_STOPPED);
  EXPECT_TRUE(frame->StartEnabled());
  const std::int64_t atPause = sent();
  EXPECT_LT(atPause, static_cast<std::int64_t>(size));

  frame->Press(1013);
  ASSERT_TRUE(PumpUntil([&] { return sent() > atPause; }, 20000));
  // Remove the second, waiting file while the first moves: no question.
  list->GetGrid()->ClearSelection();
  list->GetGrid()->SelectRow(1);
  frame->Press(1010);
  EXPECT_EQ(list->GetRowCount(), 2);
  EXPECT_NE(frame->GetWorker(), nullptr);  // restarted
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 60000));

  EXPECT_EQ(tray->GetAnimationTimer(), nullptr);  // idle at the end of the work
  const std::vector<UploadFileRecord> after = frame->GetRecords();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].status, STATUS_DONE);
  EXPECT_EQ(after[1].status, STATUS_DONE);
  EXPECT_TRUE(ReadAll(server.store + "/in/" + name0) == ReadAll(std::string(records[0].path.utf8_str())));
  int getInfoOfFirst = 0;
  for (const auto& r : UploadLog(server)) {
    EXPECT_NE(r[1], name1);  // the removed file never went
    if (r[0] != "getFileInfo" || r[1] != name0) continue;
    // The first ask is for a new file; each later one resumes it by name.
    EXPECT_EQ(r[2], getInfoOfFirst++ == 0 ? "" : name0);
  }
  EXPECT_EQ(getInfoOfFirst, 3);
}

// The server's copy stops being the head of the file while it is sent
// (bytes stored by someone else between two pieces): the next accepted
// piece answers a size other than what was sent, and the file fails
// instead of being marked done over a copy that differs from its source.
TEST_F(UploadWindow, AnsweredSizeOtherThanSentFailsTheFile) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string dir = temp.Path();
  const std::size_t size = 2 * 1024 * 1024;
  frame->TakeJob(Job({static_cast<std::int64_t>(size)}, R"({"UploadDataSize":"262144"})", "[]",
                     server.Url("/~delay_ms=150/upload"), dir));
  const std::vector<UploadFileRecord> records = frame->GetRecords();
  WriteData(std::string(records[0].path.utf8_str()), size);
  const std::string name0 = std::string(UploadJob::DisplayName(records[0].path).utf8_str());
  frame->Press(1013);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetRecords()[0].done > 0; }, 20000));
  std::ofstream(server.store + "/in/" + name0, std::ios::binary | std::ios::app) << "stray";
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 60000));
  EXPECT_EQ(frame->GetRecords()[0].status, STATUS_FAILED);
  EXPECT_EQ(list->GetRowStatus(0), STATUS_FAILED);
}

// ▲ and ▼ change the order the files go in: the last file moved to the top
// before Start is sent first, then the others in the order the list shows.
TEST_F(UploadWindow, MovedRowsAreUploadedInListOrder) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  frame->TakeJob(Job({1000, 2000, 3000}, "{}", "[]", server.Url("/upload"), temp.Path()));
  const std::vector<UploadFileRecord> records = frame->GetRecords();
  ASSERT_EQ(records.size(), 3u);
  std::vector<std::string> names;
  for (const UploadFileRecord& r : records) {
    WriteData(std::string(r.path.utf8_str()), static_cast<std::size_t>(r.size));
    names.push_back(std::string(UploadJob::DisplayName(r.path).utf8_str()));
  }

  // The last row to the top, then the (now) second row one place down.
  list->GetGrid()->ClearSelection();
  list->GetGrid()->SelectRow(2);
  frame->Press(1011);
  frame->Press(1011);
  list->GetGrid()->ClearSelection();
  list->GetGrid()->SelectRow(1);
  frame->Press(1012);
  const std::vector<std::int32_t> shown = {list->GetItemData(0), list->GetItemData(1), list->GetItemData(2)};
  ASSERT_EQ(shown, (std::vector<std::int32_t>{2, 1, 0}));

  frame->Press(1013);
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 60000));
  std::vector<std::string> asked;
  for (const auto& r : UploadLog(server))
    if (r[0] == "getFileInfo") asked.push_back(r[1]);
  EXPECT_EQ(asked, (std::vector<std::string>{names[2], names[1], names[0]}));
  // The records keep job order; each file arrived whole.
  const std::vector<UploadFileRecord> after = frame->GetRecords();
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].index, static_cast<std::int32_t>(i));
    EXPECT_EQ(after[i].status, STATUS_DONE);
    EXPECT_TRUE(ReadAll(server.store + "/in/" + names[i]) == ReadAll(std::string(after[i].path.utf8_str())));
  }
}

// A modal dialog of type T answered with a code.
template <class T>
class Answer : public wxExpectModalBase<T, Answer<T>> {
public:
  explicit Answer(int code) : m_code(code) {}

protected:
  int OnInvoked(T*) const override { return m_code; }

private:
  int m_code;
};

// A connection cut in the middle of a piece twice (the first cut, on a kept
// connection, goes again without a question) brings up the network-error
// dialog; Retry takes the file up where the server's bytes end.
TEST_F(UploadWindow, NetworkErrorDialogRetries) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  TempDir temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string dir = temp.Path();
  const std::size_t size = 3 * 1024 * 1024;
  frame->TakeJob(Job({static_cast<std::int64_t>(size)}, "{}", "[]",
                     server.Url("/~close_after=1000000/~skip=1/~times=3/upload"), dir));
  const UploadFileRecord record = frame->GetRecords()[0];
  const std::string path = std::string(record.path.utf8_str());
  WriteData(path, size);

  frame->Press(1013);
  wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return frame->GetErrorDialog()->GetShowingsLeft() < 10; }, 30000)),
                Answer<ErrorDlg>(ANSWER_RETRY));
  ASSERT_TRUE(PumpUntil([&] { return frame->GetWorker() == nullptr; }, 60000));
  EXPECT_EQ(frame->GetRecords()[0].status, STATUS_DONE);
  EXPECT_TRUE(ReadAll(server.store + "/in/" + std::string(UploadJob::DisplayName(record.path).utf8_str())) ==
              ReadAll(path));
}

// Quitting with a file still waiting sends the cancel report with counts.
TEST_F(UploadWindow, QuitWithUnfinishedFilesSendsTheCancelReport) {
  Track();
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  // The page is on the report's site: a report goes nowhere else.
  frame->TakeJob(Job({10, 20}, R"({"CompleteURL":")" + server.Url("/report") + R"(","VelaCloseMode":"2"})", "[]",
                     server.Url("/upload")));
  frame->Row(0, 10, 10, STATUS_DONE);
  // Held as the application holds it: the reports outlive the window.
  const std::shared_ptr<ReportSender> reports = frame->ShareReportSender();
  frame->Close();
  ASSERT_TRUE(PumpUntil([&] { return !ref; }));
  ASSERT_TRUE(PumpUntil([&] { return !Reports(server).empty(); }, 10000));
  const std::vector<std::pair<std::string, std::string>> counts = {
      {"_action", "_quenul_cancel"},
      {"_quenul_total_count", "2"},
      {"_quenul_complete_count", "1"},
      {"_quenul_incomplete_count", "1"}};
  EXPECT_EQ(Reports(server)[0], counts);
}

}  // namespace
