/*
 * Runs the download window. It turns job text into file records and list rows, keeps the save
 * folder and the existing-file option, and answers the worker thread's calls for the next file, a
 * job's settings and a kept save path. The worker reads m_records, m_saveFolder and m_jobs under
 * the list mutex, and every text handed across is a deep copy. The existing-file question comes in
 * as an event from the worker; the window shows AskSaveAsDlg and answers only if that same worker
 * still waits for that same question. A folder a job names while work runs waits in
 * m_pendingFolder until the worker has stopped.
 */
#include "download/DLPModuleFrame.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "download/AskSaveAsDlg.h"
#include "download/DLPModuleThread.h"
#include "download/DownloadJob.h"
#include "hostlink/StringCatalog.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "net/UrlOrigin.h"
#include "os/desktop/FileManager.h"
#include "os/files/NetworkPath.h"
#include "os/files/SystemPath.h"
#include "platform/DownloadFolder.h"
#include "platform/IsVistaOrLater.h"
#include "ui/QuenListCtrl.h"
#include "window/ReportSender.h"
#include "window/TrayImages.h"

namespace {
// All four are in DisplayWidth units, where a character above code 126 counts as 2.
constexpr int kFolderShownWhole = 35;   // narrower paths show unchanged
constexpr int kFolderBudget = 30;       // for the start of the folder and the name
constexpr int kFolderMostWidth = 36;    // wider results are cut ...
constexpr int kFolderCutWidth = 34;     // ... at this width
}  // namespace

DLPModuleFrame::DLPModuleFrame()
    : ModuleWindow(Product::Download) {
  SetIcon(TrayImages::DownloadWindow());
  Bind(EVT_TRANSFER_FILE_EXISTS, &DLPModuleFrame::OnFileExists, this);
}

// The worker holds this frame as its host and calls back into it from its own thread, so it is
// shut down while the members still exist.
DLPModuleFrame::~DLPModuleFrame() { ShutdownWorker(); }

void DLPModuleFrame::SetupWindow(const wxString& language) {
  SetupShared(language);
  const StringCatalog& c = GetCatalog();
  // Rebuilt on every call, with the earlier dialog deleted first, so at most one exists at a time.
  delete m_askDialog;
  m_askDialog = new AskSaveAsDlg(this);
  m_saveToLabel->SetLabel(c.GetText("ID_VELA_STR_DOWNLOAD_TO"));
  m_changeFolderButton->SetLabel(c.GetText("ID_VELA_STR_CHANGE_FOLDER"));
  m_whenExistBox->SetLabel(c.GetText("ID_VELA_STR_WHEN_EXIST"));
  m_askRadio->SetLabel(c.GetText("ID_VELA_STR_ASK"));
  m_overwriteRadio->SetLabel(c.GetText("ID_VELA_STR_OVERWRITE"));
  m_resumeRadio->SetLabel(c.GetText("ID_VELA_STR_RESUME"));
  m_afterFinishedBox->SetLabel(c.GetText("ID_VELA_STR_AFTER_FINISHED"));
  m_closeWhenDoneCheck->SetLabel(c.GetText("ID_VELA_STR_CLOSE_WINDOW"));
  m_openFolderCheck->SetLabel(c.GetText("ID_VELA_STR_OPEN_FOLDER"));
  // The remembered folder is shown as the user's own choice (setByJob false).
  SetFolder(ReadDownloadFolder());
  // Runs after the labels are set, so the widths follow the translated texts. 75 and 70 are the
  // same widths DLPModuleFrameBase gives these controls.
  WidenToFit(m_askRadio, 75);
  WidenToFit(m_overwriteRadio, 75);
  WidenToFit(m_resumeRadio, 75);
  WidenToFit(m_closeWhenDoneCheck, 70);
  WidenToFit(m_saveToLabel, 70);
  // Both panels are laid out before the sizer fits the frame, so the fit sees the new widths.
  m_infoPanel->Layout();
  m_mainPanel->Layout();
  GetSizer()->Fit(this);
  Centre(wxBOTH);
}

// --- Job -----------------------------------------------------------------------

void DLPModuleFrame::OnJobText(const wxString& text) {
  DownloadJob job;
  // A job text that does not parse is dropped whole: no settings change and no rows are added.
  if (!DownloadJob::Parse(text, job)) return;
  // m_settings becomes this job's for what the window shows, while m_jobs keeps each job's
  // settings under its number for the worker.
  m_settings = job.settings;
  const std::int32_t jobNumber = TakeNextJob();
  m_jobs[jobNumber] = job.settings;
  ApplyProgramTitle(m_settings.programTitle);
  if (m_settings.autoClose) m_closeWhenDoneCheck->SetValue(true);
  SetCloseMode(m_settings.closeMode);
  // Read once for the whole job. While work runs, every file of this job is held, and NextFile
  // passes over held records, so the running worker never takes them.
  const bool held = IsWorkUnderWay();
  // An absent key reads "null", which is no folder. A folder the job names
  // must be one here already, never a share; otherwise the user's own
  // remembered one holds. Work under way keeps the folder it started with.
  if (!m_settings.setFolder.empty() && m_settings.setFolder != "null") {
    const bool usable = IsUsableJobFolder(m_settings.setFolder);
    const wxString folder = usable ? m_settings.setFolder : ReadDownloadFolder();
    // Not applied now; OnWorkStopped shows it once the worker is gone.
    if (held) {
      m_pendingFolder = folder;
      m_pendingSetByJob = usable;
    } else if (usable || m_folderSetByJob) {
      SetFolder(folder, usable);
    }
  }
  for (const DownloadJobFile& file : job.files) {
    DownloadFileRecord record;
    record.job = jobNumber;
    record.held = held;
    record.url = file.url;
    record.name = file.name;
    record.cookie = file.cookie;
    record.charset = file.charset;
    // NextFile later pairs a list row with its record through this index, which is the row's item
    // data.
    record.index = TakeNextIndex();
    record.status = STATUS_WAITING;
    record.size = file.size;
    record.done = 0;
    // The list shows where below the folder each file goes; a name that
    // cannot go there is shown as the job gave it, refused.
    wxString shown;
    // A refused file is still listed, as failed with its reason, so NextFile never hands it to the
    // worker. The worker checks the scheme and the name again when it takes a file.
    if (!UrlOrigin::IsWebUrl(file.url)) record.refusal = "ID_VELA_STR_REFUSED_SCHEME";
    else if (!DLPModuleThread::RelativeSavePath(file.name, shown)) record.refusal = "ID_VELA_STR_REFUSED_NAME";
    if (record.refusal) {
      record.status = STATUS_FAILED;
      shown = file.name;
    }
    AddFileRow(shown, file.size, record.index, record.refusal);
    m_records.push_back(record);
  }
}

// --- Folder --------------------------------------------------------------------

int DLPModuleFrame::DisplayWidth(const wxString& text) {
  int width = 0;
  // Example: "ab" followed by one character above 126 gives 1 + 1 + 2 = 4.
  for (wxUniChar c : text) width += c.GetValue() > 126 ? 2 : 1;
  return width;
}

wxString DLPModuleFrame::ShortenFolder(const wxString& path) {
  if (DisplayWidth(path) < kFolderShownWhole) return path;
  wxString shown;
  const std::size_t sep = path.find_last_of("/\\");
  // With no separator, the whole text goes straight to the width cut below.
  if (sep == wxString::npos) {
    shown = path;
  } else {
    const wxString head = path.Left(sep);
    const wxString tail = path.Mid(sep);
    // tail keeps its leading separator. Example: "/" + 30 letters + "/docs" has width 36. The
    // budget is 30 - 5 = 25, so 25 characters of head are kept, then "../.../docs", for width 36,
    // which is not over kFolderMostWidth.
    const int budget = kFolderBudget - DisplayWidth(tail);
    int width = 0;
    for (wxUniChar c : head) {
      shown += c;
      width += c.GetValue() > 126 ? 2 : 1;
      // Stops once the budget is reached; a wide character can carry it one past. When a long last
      // component makes the budget zero or less, one character is still kept.
      if (width >= budget) break;
    }
    shown << ".." << path[sep] << "..." << tail;
  }
  // Bounds the width whatever the tail: characters are taken until the width reaches 34 (35 if the
  // last one is wide), then "..." is added.
  if (DisplayWidth(shown) > kFolderMostWidth) {
    wxString cut;
    int width = 0;
    for (wxUniChar c : shown) {
      cut += c;
      width += c.GetValue() > 126 ? 2 : 1;
      if (width >= kFolderCutWidth) break;
    }
    shown = cut + "...";
  }
  return shown;
}

void DLPModuleFrame::SetFolder(const wxString& path, bool setByJob) {
  m_saveFolder = path;
  // This flag decides whether OnWorkStarting remembers the folder, and whether a later unusable
  // job folder brings back the remembered one.
  m_folderSetByJob = setByJob;
  // A page's choice is shown whole, so the user sees where files go.
  m_folderText->SetLabel(setByJob ? path + GetCatalog().GetText("ID_VELA_STR_JOB_FOLDER") : ShortenFolder(path));
  m_folderText->SetToolTip(path);
  if (m_infoPanel) m_infoPanel->Layout();
}

wxString DLPModuleFrame::GetFolderText() const { return m_folderText->GetLabel(); }

bool DLPModuleFrame::IsUsableJobFolder(const wxString& path) {
  return wxFileName(path).IsAbsolute() && !NetworkPath::IsNetwork(path) && SystemPath::IsFolder(path);
}

void DLPModuleFrame::OnChangeFolder(wxCommandEvent&) {
  wxDirDialog chooser(this, "Select Folder", wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  // The choice is also dropped when a close is pending after the chooser returns.
  if (ShowQuestion(chooser, wxID_CANCEL) != wxID_OK || IsClosePending()) return;
  // Taken because the worker reads m_saveFolder under this mutex through GetSaveFolderForWorker.
  wxMutexLocker lock(GetListMutex());
  SetFolder(chooser.GetPath());
}

wxString DLPModuleFrame::GetSaveFolderForWorker() {
  wxMutexLocker lock(GetListMutex());
  return m_saveFolder.Clone();
}

DownloadJobSettings DLPModuleFrame::GetJobSettingsForWorker(std::int32_t job) {
  wxMutexLocker lock(GetListMutex());
  const auto found = m_jobs.find(job);
  // A job number with no entry falls back to the last job's settings.
  const DownloadJobSettings& settings = found != m_jobs.end() ? found->second : m_settings;
  DownloadJobSettings copy = settings;
  copy.userAgent = settings.userAgent.Clone();
  copy.programTitle = settings.programTitle.Clone();
  copy.reportUrl = settings.reportUrl.Clone();
  copy.setFolder = settings.setFolder.Clone();
  return copy;
}

// --- Options -------------------------------------------------------------------

void DLPModuleFrame::SetExistingFileOption(std::int32_t option) {
  // Written on the window's thread and read atomically by the worker. The radios are set to match,
  // so a change from apply-to-all shows as well.
  m_existingFileOption = option;
  m_askRadio->SetValue(option == EXISTING_ASK);
  m_overwriteRadio->SetValue(option == EXISTING_OVERWRITE);
  m_resumeRadio->SetValue(option == EXISTING_RESUME);
}

void DLPModuleFrame::OnAsk(wxCommandEvent&) { SetExistingFileOption(EXISTING_ASK); }
void DLPModuleFrame::OnOverwrite(wxCommandEvent&) { SetExistingFileOption(EXISTING_OVERWRITE); }
void DLPModuleFrame::OnResume(wxCommandEvent&) { SetExistingFileOption(EXISTING_RESUME); }

// --- Worker --------------------------------------------------------------------

DLPModuleThread* DLPModuleFrame::GetDownloadWorker() const {
  return static_cast<DLPModuleThread*>(GetWorker());
}

TransferWorker* DLPModuleFrame::CreateWorker() {
  // Each start makes a new worker, with this frame as both its event target and its host.
  auto* worker = new DLPModuleThread(this, *this, IsVistaOrLater());
  // The lanes hold for the worker's life.
  worker->SetConcurrentFiles(m_settings.concurrentFiles);
  return worker;
}

// Walks the rows in list order and returns the first waiting or stopped file whose record is not
// held.
bool DLPModuleFrame::NextFile(DownloadFileRecord& record, const PostedStatuses& posted) {
  wxMutexLocker lock(GetListMutex());
  QuenListCtrl* list = GetFileList();
  for (int row = 0; row < list->GetRowCount(); ++row) {
    const std::int32_t index = list->GetItemData(row);
    const auto mine = posted.find(index);
    // posted holds the statuses the worker has already posted but the window may not show yet, so
    // a file just finished or failed is not taken again.
    const std::int32_t status = mine != posted.end() ? mine->second : list->GetRowStatus(row);
    if (status != STATUS_WAITING && status != STATUS_STOPPED) continue;
    for (const DownloadFileRecord& r : m_records) {
      // A held record is passed over, and the search goes on to the next row.
      if (r.index != index || r.held) continue;
      // Deep copies: the worker's thread must share no text buffer with ours.
      record = r;
      record.url = r.url.Clone();
      record.name = r.name.Clone();
      record.savePath = r.savePath.Clone();
      record.cookie = r.cookie.Clone();
      record.charset = r.charset.Clone();
      // The status handed on is the effective one, so DownloadOne can tell a stopped file, which
      // resumes, from a waiting one.
      record.status = status;
      return true;
    }
  }
  // false means no row can be taken: the lane ends, and EndBetweenFiles posts all-done.
  return false;
}

wxString DLPModuleFrame::CurrentFileName(const TransferRowText& row) const { return row.fileName; }

void DLPModuleFrame::KeepSavePath(std::int32_t index, const wxString& path, bool chosen) {
  // From the worker, never from a row text, which turns every backslash into "/".
  wxMutexLocker lock(GetListMutex());
  for (DownloadFileRecord& record : m_records) {
    if (record.index == index) {
      record.savePath = path.Clone();
      // savePathChosen marks a save-as path, which a later resume continues from whatever the
      // folder then is.
      record.savePathChosen = chosen;
      break;
    }
  }
}

void DLPModuleFrame::MarkRefused(std::int32_t index, const char* refusal) {
  wxMutexLocker lock(GetListMutex());
  // Unlike KeepSavePath, this goes on past the first record that matches.
  for (DownloadFileRecord& record : m_records)
    if (record.index == index) record.refusal = refusal;
}

void DLPModuleFrame::AfterRowUpdate(int rowSequence) {
  // Tells the worker that the row with this sequence is on screen, so lanes blocked in WaitForGate
  // may go on to take the next file.
  if (DLPModuleThread* worker = GetDownloadWorker()) worker->RowApplied(rowSequence);
}

void DLPModuleFrame::OnWorkStarting() {
  // Only the user's own choice is kept for next time.
  if (!m_folderSetByJob) WriteDownloadFolder(m_saveFolder);
  // The folder cannot change under a running worker; OnWorkStopped enables the button again.
  m_changeFolderButton->Disable();
}

void DLPModuleFrame::OnWorkStopped() {
  m_changeFolderButton->Enable();
  // A later job's folder, for the files that wait for the next Start.
  if (GetWorker() || m_pendingFolder.empty()) return;
  SetFolder(m_pendingFolder, m_pendingSetByJob);
  m_pendingFolder.clear();
}

void DLPModuleFrame::AfterAllDone() {
  // Only a folder that is there: the viewer would start a program too.
  if (m_openFolderCheck->GetValue() && SystemPath::IsFolder(m_saveFolder)) FileManager::ShowFolder(m_saveFolder);
  if (m_closeWhenDoneCheck->GetValue()) Close();
}

// True only when close-when-done is ticked, the list has rows, and none is transferring, waiting
// or stopped. An empty list always asks.
bool DLPModuleFrame::CloseWithoutAsking() {
  if (!m_closeWhenDoneCheck->GetValue()) return false;
  wxMutexLocker lock(GetListMutex());
  QuenListCtrl* list = GetFileList();
  if (list->GetRowCount() == 0) return false;
  for (int row = 0; row < list->GetRowCount(); ++row) {
    const std::int32_t status = list->GetRowStatus(row);
    if (status == STATUS_TRANSFERRING || status == STATUS_WAITING || status == STATUS_STOPPED) return false;
  }
  return true;
}

void DLPModuleFrame::OnFileExists(wxCommandEvent& event) {
  DLPModuleThread* worker = GetDownloadWorker();
  // A stale event, from an earlier worker or from a question already answered, is ignored.
  if (!worker || !worker->GetExistsQuestion().IsWaitingFor(event)) return;
  // While stopping, or before SetupWindow has made the dialog, the worker gets EXISTING_CLOSED,
  // which it treats as a skip.
  if (IsStopping() || !m_askDialog) {
    worker->AnswerFileExists(EXISTING_CLOSED, wxString());
    return;
  }
  // The record lives in the worker, which a Pause or close in the dialog's
  // loop can end: take what the dialog needs now.
  DownloadFileRecord record = *static_cast<const DownloadFileRecord*>(GetTransferRecord(event));
  record.savePath = record.savePath.Clone();
  m_askDialog->SetUp(record);
  const int answer = ShowQuestion(*m_askDialog, EXISTING_CLOSED);
  // The close stops the worker, which ends its wait without a choice.
  if (IsClosePending()) return;
  // Apply-to-all changes the window's own option: overwrite and resume stay in force, save-as goes
  // back to asking, and skip leaves the option as it is.
  if (m_askDialog->ApplyToAll()) {
    if (answer == EXISTING_OVERWRITE) SetExistingFileOption(EXISTING_OVERWRITE);
    else if (answer == EXISTING_RESUME) SetExistingFileOption(EXISTING_RESUME);
    else if (answer == EXISTING_SAVE_AS) SetExistingFileOption(EXISTING_ASK);
  }
  // Only a save-as answer carries a path; the worker treats an empty one as a skip.
  const wxString path = answer == EXISTING_SAVE_AS ? m_askDialog->GetChosenPath() : wxString();
  // Answered only when the very same question still waits.
  if (GetDownloadWorker() == worker && worker->GetExistsQuestion().IsWaitingFor(event))
    worker->AnswerFileExists(answer, path);
}

// --- Reports -------------------------------------------------------------------

wxString DLPModuleFrame::ReportUrl(std::int32_t job) const {
  // A job number with no entry gives an empty URL, and the same holds for UserAgent below.
  const auto found = m_jobs.find(job);
  return found != m_jobs.end() ? found->second.reportUrl : wxString();
}

wxString DLPModuleFrame::UserAgent(std::int32_t job) const {
  const auto found = m_jobs.find(job);
  return found != m_jobs.end() ? found->second.userAgent : wxString();
}

wxString DLPModuleFrame::OriginUrl(const TransferRecord& record) const {
  // The cast holds because every record this window keeps in m_records is a DownloadFileRecord.
  return static_cast<const DownloadFileRecord&>(record).url;
}

void DLPModuleFrame::RecordCharsetAndCookie(const TransferRecord& record, wxString& charset,
                                            wxString& cookie) const {
  const auto& file = static_cast<const DownloadFileRecord&>(record);
  charset = file.charset;
  cookie = file.cookie;
}

bool DLPModuleFrame::AddFileReportFields(const TransferRecord& record, ReportRequest& request) {
  const auto& file = static_cast<const DownloadFileRecord&>(record);
  // The field names carry the same "_quendl_" prefix that ReportPrefix returns. The size is
  // written as a 64-bit decimal.
  request.Add("_quendl_session", file.cookie);
  request.Add("_quendl_filename", DownloadJob::DisplayName(file.name));
  request.Add("_quendl_filesize", wxString::Format("%lld", static_cast<long long>(file.size)));
  return true;
}
