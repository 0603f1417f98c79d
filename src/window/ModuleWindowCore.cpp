#include "window/ModuleWindowCore.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"
#include "hostlink/TransferEvent.h"
#include "hostlink/TransferRowText.h"
#include "net/UrlOrigin.h"
#include "platform/Formatting.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"
#include "window/DLCloseDialog.h"
#include "window/DLPModuleTaskIcon.h"
#include "window/ModuleFrameBase.h"
#include "window/ReportSender.h"
#include "window/TransferRecord.h"
#include "window/TransferWorker.h"
#include "window/WorkerMailbox.h"

namespace {
bool g_deferExtras = false;
}

void ModuleWindowCore::DeferExtrasUntilLinked(bool defer) { g_deferExtras = defer; }

ModuleWindowCore::ModuleWindowCore(ModuleFrameBase* window, Product product)
    : m_window(window), m_product(product), m_catalog(StringCatalog::Get()),
      m_extrasDeferred(g_deferExtras),
      m_reportSender(std::make_shared<ReportSender>()),
      m_mailbox(std::make_unique<WorkerMailbox>(window)) {
  m_hostLink = std::make_unique<HostLink>(window, HostLinkConfig::For(product));
  m_hostLink->SetJobHandler([this](const wxString& text) { TakeJobText(text); });
  RegisterBuiltInCatalogs(*m_catalog);
  m_trayIcon = new DLPModuleTaskIcon(window);
  if (!m_extrasDeferred)
    m_trayIcon->SetState(/*uploadDirection=*/product == Product::Upload, /*busy=*/false);
  BindTransferEvents();
}

ModuleWindowCore::~ModuleWindowCore() {
  // Normally gone already (the window's destructor); never left running.
  ShutdownWorker();
  // Writes the "NOT Running" note for the host when the link was started.
  m_hostLink.reset();
  DestroyDialogs();
  // Not a window, so nothing else deletes it.
  m_trayIcon->RemoveIcon();
  delete m_trayIcon;
  m_trayIcon = nullptr;
  // Never waited for here: the application drains what is queued once the
  // window has gone (a sender nobody else holds is cut off).
  m_reportSender.reset();
}

void ModuleWindowCore::BindTransferEvents() {
  m_window->Bind(EVT_TRANSFER_ROW, &ModuleWindowCore::OnTransferRow, this);
  m_window->Bind(EVT_TRANSFER_NETWORK_ERROR, &ModuleWindowCore::OnNetworkError, this);
  m_window->Bind(EVT_TRANSFER_ALL_DONE, &ModuleWindowCore::OnAllDone, this);
  m_window->Bind(EVT_TRANSFER_REPORT, &ModuleWindowCore::OnReport, this);
  m_window->Bind(EVT_TRANSFER_HIDE_AND_CONTINUE, &ModuleWindowCore::OnHideAndContinue, this);
}

void ModuleWindowCore::DestroyDialogs() {
  delete m_errorDialog;
  m_errorDialog = nullptr;
  delete m_closeDialog;
  m_closeDialog = nullptr;
}

void ModuleWindowCore::WidenToFit(wxWindow* window, int width) {
  window->InvalidateBestSize();
  window->SetMinSize(wxSize(std::max(window->FromDIP(width), window->GetBestSize().x), window->GetMinSize().y));
}

void ModuleWindowCore::SetupShared(const wxString& language) {
  m_language = language;
  m_setUp = true;
  m_catalog->SetLanguage(language);
  // The dialogs take their texts from the catalog when they are made, so
  // they come after the language; a second set-up makes them anew.
  DestroyDialogs();
  if (!m_extrasDeferred) MakeDialogs();
  const StringCatalog& c = *m_catalog;
  ModuleFrameBase& w = *m_window;
  w.m_fileList->SetColumnTitle(0, c.GetText("ID_VELA_STR_FILENAME"));
  w.m_fileList->SetColumnTitle(1, c.GetText("ID_VELA_STR_SIZE"));
  w.m_fileList->SetColumnTitle(2, c.GetText("ID_VELA_STR_STATUS"));
  w.m_currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") + c.GetText("ID_VELA_STR_WAITING"));
  w.m_rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + "0.00KB / sec");
  w.m_progressText->SetLabel(c.GetText("ID_VELA_STR_PROGRESS") + "0.00KB / 0.00KB");
  w.m_timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + "00:00:00");
  w.m_selectAllButton->SetLabel(c.GetText("ID_VELA_STR_SELECT_ALL"));
  w.m_removeButton->SetLabel(c.GetText("ID_VELA_STR_REMOVE_SELECTED"));
  w.m_moveUpButton->SetLabel(c.GetText("ID_VELA_STR_UP_ICON"));
  w.m_moveDownButton->SetLabel(c.GetText("ID_VELA_STR_DOWN_ICON"));
  w.m_startButton->SetLabel(c.GetText("ID_VELA_STR_START"));
  w.m_pauseButton->SetLabel(c.GetText("ID_VELA_STR_PAUSE"));
  w.m_closeButton->SetLabel(c.GetText("ID_VELA_STR_CLOSE"));
  WidenToFit(w.m_timeLeftText, w.m_timeLeftWidth);
  WidenToFit(w.m_moveUpButton, 25);
  WidenToFit(w.m_moveDownButton, 25);
}

void ModuleWindowCore::MakeDialogs() {
  if (!m_errorDialog) m_errorDialog = new ErrorDlg(m_window, 10, 5);
  if (!m_closeDialog)
    m_closeDialog = new DLCloseDialog(m_window, m_product == Product::Upload
                                                    ? "ID_VELA_STR_CLOSE_DLG_MSG_UL"
                                                    : "ID_VELA_STR_CLOSE_DLG_MSG_DL");
}

void ModuleWindowCore::MakeDeferredExtras() {
  if (!m_extrasDeferred) return;
  m_extrasDeferred = false;
  // Only set-up makes dialogs: without it there is no language for them.
  if (m_setUp) MakeDialogs();
  // A job's title or Start may have put a picture up already.
  if (m_trayIcon->GetShownPicture() < 0 && !m_trayIcon->GetAnimationTimer())
    m_trayIcon->SetState(m_product == Product::Upload, /*busy=*/false);
}

QuenListCtrl* ModuleWindowCore::GetFileList() const { return m_window->m_fileList; }

bool ModuleWindowCore::StartHostLink() {
  if (!m_hostLink->Start()) return false;
  // From the main loop, once the host has heard "Running". A window gone
  // before then takes the queued call with it.
  if (m_extrasDeferred) m_window->CallAfter([this] { MakeDeferredExtras(); });
  return true;
}

bool ModuleWindowCore::IsRunning() const { return m_hostLink->IsStarted(); }

void ModuleWindowCore::TakeJobText(const wxString& text) {
  wxMutexLocker lock(m_listMutex);
  m_lastJobLength = text.length();
  OnJobText(text);
}

void ModuleWindowCore::OnJobText(const wxString&) {}

// --- Records and rows --------------------------------------------------------

TransferRecord* ModuleWindowCore::FindRecord(std::int32_t index) {
  for (std::size_t i = 0; i < GetRecordCount(); ++i)
    if (GetRecordAt(i).index == index) return &GetRecordAt(i);
  return nullptr;
}

void ModuleWindowCore::AddFileRow(const wxString& displayName, std::int64_t size,
                                  std::int32_t index, const char* refusal) {
  QuenListCtrl* list = GetFileList();
  wxArrayString texts;
  texts.Add(displayName);
  texts.Add(FormatSignedSize(size));
  texts.Add(m_catalog->GetText(refusal ? refusal : "ID_VELA_STR_WAIT"));
  list->AddRow(texts);
  const int row = list->GetRowCount() - 1;
  list->SetItemData(row, index);
  list->SetRowStatus(row, refusal ? STATUS_FAILED : STATUS_WAITING);
}

void ModuleWindowCore::ApplyProgramTitle(const wxString& title) {
  if (title.empty()) return;
  m_window->SetTitle(title);
  if (m_trayIcon) {
    m_trayIcon->SetTooltip(title);
    m_trayIcon->SetState(m_product == Product::Upload, /*busy=*/false);
  }
}

wxString ModuleWindowCore::ShortenCurrentName(const wxString& name) {
  bool ascii = true;
  for (wxUniChar c : name)
    if (c.GetValue() >= 128) ascii = false;
  const std::size_t limit = ascii ? 45 : 26;
  if (name.length() <= limit) return name;
  return name.Left(limit) + "...";
}

int ModuleWindowCore::Percent(std::int64_t done, std::int64_t size) {
  if (size <= 0) return 100;
  return static_cast<int>(static_cast<double>(done) / static_cast<double>(size) * 100);
}

void ModuleWindowCore::ShowTotals() {
  std::int64_t size = 0, done = 0;
  for (std::size_t i = 0; i < GetRecordCount(); ++i) {
    size += GetRecordAt(i).size;
    done += GetRecordAt(i).done;
  }
  m_window->m_progressText->SetLabel(m_catalog->GetText("ID_VELA_STR_PROGRESS") +
                                     FormatSignedSize(done) + " / " + FormatSignedSize(size));
  m_window->m_gauge->SetValue(std::min(100, std::max(0, Percent(done, size))));
}

void ModuleWindowCore::SetStatusCell(int row, std::int32_t status, std::int64_t done,
                                     std::int64_t size, const char* refusal) {
  wxString text;
  if (status == STATUS_FAILED && refusal) {
    text = m_catalog->GetText(refusal);
  } else if (status == STATUS_FAILED) {
    text = m_catalog->GetText("ID_VELA_STR_FAILED");
  } else if (status == STATUS_SKIPPED) {
    text = m_catalog->GetText("ID_VELA_STR_CLOSE_DLG_CANCEL");
  } else {
    const int percent = Percent(done, size);
    text << percent;
    if (percent == 100) text << "," << m_catalog->GetText("ID_VELA_STR_DONE");
    if (status == STATUS_STOPPED) text << "," << m_catalog->GetText("ID_VELA_STR_SEND");
  }
  GetFileList()->SetCellText(row, COLUMN_STATUS, text);
}

void ModuleWindowCore::OnTransferRow(wxCommandEvent& event) {
  TransferRowText row;
  if (!row.Read(event.GetString())) return;
  wxMutexLocker lock(m_listMutex);
  std::int64_t size = 0, done = 0;
  const char* refusal = nullptr;
  for (std::size_t i = 0; i < GetRecordCount(); ++i) {
    TransferRecord& record = GetRecordAt(i);
    if (record.index == row.dataIndex) {
      record.size = row.fileSize;
      record.done = row.sendSize;
      record.status = row.status;
      refusal = record.refusal;
    }
    size += record.size;
    done += record.done;
  }
  const StringCatalog& c = *m_catalog;
  if (!row.speed.empty()) m_window->m_rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + row.speed);
  wxString left;
  if (FormatTimeLeft(row.totalTimeMs, size, done, left))
    m_window->m_timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + left);
  ShowTotals();
  QuenListCtrl* list = GetFileList();
  const int found = list->FindRowByItemData(row.dataIndex);
  if (found >= 0) {
    list->SetRowStatus(found, row.status);
    SetStatusCell(found, row.status, row.sendSize, row.fileSize, refusal);
  }
  if (row.status == STATUS_TRANSFERRING) m_movingNames[row.dataIndex] = CurrentFileName(row);
  else m_movingNames.erase(row.dataIndex);
  m_window->m_currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") +
                                        ShortenCurrentName(FirstMovingName(CurrentFileName(row))));
  AfterRowUpdate(event.GetInt());
}

wxString ModuleWindowCore::FirstMovingName(const wxString& fallback) const {
  if (m_movingNames.empty()) return fallback;
  const QuenListCtrl* list = GetFileList();
  for (int i = 0; i < list->GetRowCount(); ++i) {
    const auto moving = m_movingNames.find(list->GetItemData(i));
    if (moving != m_movingNames.end()) return moving->second;
  }
  return fallback;
}

// --- Worker --------------------------------------------------------------------

bool ModuleWindowCore::StartWorker() {
  if (m_worker) return true;
  // Files shown as moving belonged to the worker before.
  m_movingNames.clear();
  TransferWorker* worker = CreateWorker();
  if (!worker) return false;
  worker->PostTo(m_mailbox.get());
  worker->SetGeneration(++m_workerGeneration);
  if (worker->Run() != wxTHREAD_NO_ERROR) {
    delete worker;
    return false;
  }
  m_worker = worker;
  return true;
}

bool ModuleWindowCore::StopWorker() {
  if (!m_worker) return false;
  // A question shown for this worker has nobody to answer any more.
  if (m_errorDialog && m_errorDialog->IsModal()) m_errorDialog->EndModal(ANSWER_GIVE_UP);
  m_worker->RequestCancel();
  JoinWorker();
  // Its last rows, reports and end come before anything that follows the
  // stop: a restarted worker must not take a finished file for an
  // interrupted one, and a quit's cancel report counts what finished.
  m_stoppedWorkerFinished = false;
  m_applyingStopped = true;
  m_mailbox->Deliver();
  m_applyingStopped = false;
  if (!m_stoppedWorkerFinished) return true;
  m_window->m_pauseButton->Disable();
  m_window->m_startButton->Enable();
  OnWorkStopped();
  return false;
}

void ModuleWindowCore::ShutdownWorker() {
  if (m_worker) {
    m_worker->RequestStop();
    JoinWorker();
  }
  // The window is going away: nothing of a worker is applied any more.
  m_mailbox->Drop();
}

void ModuleWindowCore::JoinWorker() {
  m_worker->Wait();
  delete m_worker;
  m_worker = nullptr;
}

void ModuleWindowCore::OnNetworkError(wxCommandEvent& event) {
  TransferWorker* worker = m_worker;
  if (!worker || !worker->GetNetworkQuestion().IsWaitingFor(event)) return;
  MakeDeferredExtras();
  if (m_stopping || !m_errorDialog) {
    worker->AnswerNetworkError(ANSWER_GIVE_UP);
    return;
  }
  const int generation = m_workerGeneration;
  const int answer = ShowQuestion(*m_errorDialog, ANSWER_GIVE_UP);
  // A close in the dialog's loop stops the worker, which ends its wait as
  // stopped; the dialog's loop may also have started another worker.
  if (IsClosePending()) return;
  if (m_worker == worker && m_workerGeneration == generation)
    worker->AnswerNetworkError(answer == ANSWER_RETRY ? ANSWER_RETRY : ANSWER_GIVE_UP);
}

void ModuleWindowCore::OnAllDone(wxCommandEvent& event) {
  // A worker posts this only when it ran out of files, so the report is
  // due even when the worker was stopped since.
  Report(ReportPrefix() + "complete_all", 0);
  // A later worker is busy: its tray look and its thread are not this
  // event's business.
  if (m_worker && event.GetInt() != m_worker->GetGeneration()) return;
  m_trayIcon->SetState(m_product == Product::Upload, /*busy=*/false);
  if (m_applyingStopped) {
    // The stopper ends the work; the after-finished actions are not run,
    // since the user's own Pause, Remove or close came first.
    m_stoppedWorkerFinished = true;
    return;
  }
  if (m_stopping || !m_worker) return;
  JoinWorker();
  m_window->m_pauseButton->Disable();
  m_window->m_startButton->Enable();
  OnWorkStopped();
  AfterAllDone();
}

void ModuleWindowCore::OnReport(wxCommandEvent& event) { Report(event.GetString(), event.GetInt()); }

void ModuleWindowCore::OnHideAndContinue(wxCommandEvent& event) {
  m_resumePosted = false;
  DLPModuleTaskIcon::HideToTray(m_window);
  if (event.GetInt() != 0) StartWorker();
}

// --- Buttons -------------------------------------------------------------------

bool ModuleWindowCore::IsWorkUnderWay() const {
  return m_worker || m_stopping || m_resumePosted || !m_openQuestions.empty();
}

void ModuleWindowCore::HandleStart() {
  if (m_worker) return;
  {
    // The user's Start takes every file shown, and the work's end reports
    // for the jobs that had any left.
    wxMutexLocker lock(m_listMutex);
    m_runJobs.clear();
    for (std::size_t i = 0; i < GetRecordCount(); ++i) {
      TransferRecord& record = GetRecordAt(i);
      record.held = false;
      if (record.IsUnfinished()) m_runJobs.insert(record.job);
    }
  }
  OnWorkStarting();
  m_trayIcon->SetState(m_product == Product::Upload, /*busy=*/true);
  m_window->m_startButton->Disable();
  m_window->m_pauseButton->Enable();
  StartWorker();
}

void ModuleWindowCore::HandlePause() {
  m_trayIcon->SetState(m_product == Product::Upload, /*busy=*/false);
  m_window->m_startButton->Enable();
  m_window->m_pauseButton->Disable();
  // The window's own after-stop changes come once no worker reads them.
  StopWorker();
  OnWorkStopped();
}

void ModuleWindowCore::HandleSelectAll() { GetFileList()->SelectAllRows(); }
// A worker reads the row order when it picks its next file.
void ModuleWindowCore::HandleMoveUp() {
  wxMutexLocker lock(m_listMutex);
  GetFileList()->MoveSelectedUp();
}
void ModuleWindowCore::HandleMoveDown() {
  wxMutexLocker lock(m_listMutex);
  GetFileList()->MoveSelectedDown();
}

void ModuleWindowCore::HandleRemove() {
  QuenListCtrl* list = GetFileList();
  bool movingSelected = false;
  for (int row : list->GetSelectedRows())
    if (list->GetRowStatus(row) == STATUS_TRANSFERRING) movingSelected = true;
  const bool wasRunning = StopWorker();
  bool cancelled = false;
  if (movingSelected) {
    wxMessageDialog ask(m_window, m_catalog->GetText("ID_VELA_SENDINGFILE_DELETE_ERRMSG"),
                        m_catalog->GetText("ID_VELA_STR_ALERT"), wxYES_NO | wxICON_QUESTION);
    cancelled = ShowQuestion(ask, wxID_NO) != wxID_YES;
    if (IsClosePending()) return;
  }
  {
    wxMutexLocker lock(m_listMutex);
    if (!cancelled) {
      for (std::int32_t index : list->GetSelectedItemData()) {
        for (std::size_t i = 0; i < GetRecordCount(); ++i) {
          if (GetRecordAt(i).index == index) {
            EraseRecordAt(i);
            break;
          }
        }
      }
      list->DeleteSelectedRows();
      ShowTotals();
    }
  }
  if (wasRunning && !m_worker) StartWorker();
}

// --- Closing -------------------------------------------------------------------

int ModuleWindowCore::ShowQuestion(wxDialog& dialog, int unansweredCode) {
  m_openQuestions.emplace_back(&dialog, unansweredCode);
  const int answer = dialog.ShowModal();
  m_openQuestions.pop_back();
  if (m_closePending && m_openQuestions.empty()) {
    // From the main loop, once every asking handler has returned.
    m_window->CallAfter([this] {
      m_closePending = false;
      m_window->Close(false);
    });
  }
  return answer;
}

bool ModuleWindowCore::EndOpenQuestions() {
  for (auto& open : m_openQuestions)
    if (open.first->IsModal()) open.first->EndModal(open.second);
  return !m_openQuestions.empty();
}

void ModuleWindowCore::RequestQuit() {
  m_quitRequested = true;
  if (EndOpenQuestions()) {
    m_closePending = true;
    return;
  }
  m_window->Close(false);
}

void ModuleWindowCore::HandleCloseRequest(wxCloseEvent& event) {
  if (!event.CanVeto() || m_closed) {
    // Nothing may stop this close (the session ends): no question, but the
    // end of a quit, so what the worker finished is applied and reported,
    // and the cancel report counts what it did not.
    if (!m_closed) {
      m_closed = true;
      const bool wasStopping = m_stopping.exchange(true);
      StopWorker();
      m_stopping = wasStopping;
      Report(ReportPrefix() + "cancel", 0);
    }
    // A question open under it ends, its handler sees the close pending and
    // does nothing more, and the window goes once every asking handler has
    // returned, never from under a modal loop.
    if (EndOpenQuestions()) {
      m_closePending = true;
      return;
    }
    event.Skip();
    return;
  }
  if (!m_openQuestions.empty() || m_closePending) {
    m_closePending = true;
    EndOpenQuestions();
    event.Veto();
    return;
  }
  if (m_stopping) {
    if (ClosesWhileStopping()) event.Skip();
    else event.Veto();
    return;
  }
  m_stopping = true;
  const bool wasRunning = StopWorker();
  m_stopping = false;
  if (CloseWithoutAsking()) {
    event.Skip();
    return;
  }
  int answer = CLOSE_CANCEL;
  if (m_quitRequested || m_trayIcon->IsQuitRequested() || m_closeMode == CLOSE_MODE_QUIT) {
    answer = CLOSE_QUIT;
  } else if (m_closeMode == CLOSE_MODE_HIDE) {
    m_resumePosted = wasRunning;
    PostTransferEvent(m_window, MakeTransferEvent(EVT_TRANSFER_HIDE_AND_CONTINUE, wasRunning ? 1 : 0));
    event.Veto();
    return;
  } else {
    // A close that comes before the deferred extras still gets its question.
    MakeDeferredExtras();
    answer = m_closeDialog ? ShowQuestion(*m_closeDialog, CLOSE_CANCEL) : CLOSE_QUIT;
    // A quit came meanwhile and closes the window itself.
    if (IsClosePending()) {
      event.Veto();
      return;
    }
  }
  if (answer != CLOSE_QUIT) {
    if (answer == CLOSE_MINIMIZE_TO_TRAY) DLPModuleTaskIcon::HideToTray(m_window);
    if (wasRunning) StartWorker();
    event.Veto();
    return;
  }
  Report(ReportPrefix() + "cancel", 0);
  event.Skip();
}

void ModuleWindowCore::HandleCloseButton() { m_window->Close(); }

// --- Reports -------------------------------------------------------------------

bool ModuleWindowCore::StartReport(std::int32_t job, const wxString& action, ReportRequest& request) {
  request.url = ReportUrl(job);
  // No URL (an absent key reads "null") is no report, as before.
  if (!ReportSender::IsReportUrl(request.url)) return false;
  const TransferRecord* first = nullptr;
  for (std::size_t i = 0; i < GetRecordCount(); ++i) {
    const TransferRecord& record = GetRecordAt(i);
    if (record.job != job) continue;
    if (!first) first = &record;
    // What the job's page may learn goes back to that page's own site only,
    // with cookies that came from there.
    if (!UrlOrigin::Same(OriginUrl(record), request.url)) {
      TellReportRefused(job);
      return false;
    }
  }
  if (!first) return false;
  request.userAgent = UserAgent(job);
  RecordCharsetAndCookie(*first, request.charset, request.cookie);
  request.Add("_action", action);
  return true;
}

void ModuleWindowCore::TellReportRefused(std::int32_t job) {
  if (!m_toldRefused.insert(job).second) return;
  // From the main loop: a report may be due inside a stop or a close.
  m_window->CallAfter([this] {
    if (m_window->IsBeingDeleted() || m_closed || m_closePending || m_quitRequested || m_stopping) return;
    wxMessageDialog notice(m_window, m_catalog->GetText("ID_VELA_STR_REPORT_REFUSED"),
                           m_catalog->GetText("ID_VELA_STR_ALERT"), wxOK | wxICON_WARNING);
    ShowQuestion(notice, wxID_OK);
    ++m_refusalsShown;
  });
}

bool ModuleWindowCore::Report(const wxString& action, std::int32_t index) {
  std::vector<ReportRequest> requests;
  {
    wxMutexLocker lock(m_listMutex);
    const wxString prefix = ReportPrefix();
    if (action == prefix + "complete_all" || action == prefix + "cancel") {
      const bool cancel = action == prefix + "cancel";
      // One report per job, each to its own URL with its own counts, in the
      // order the jobs came.
      std::vector<std::int32_t> jobs;
      for (std::size_t i = 0; i < GetRecordCount(); ++i)
        if (std::find(jobs.begin(), jobs.end(), GetRecordAt(i).job) == jobs.end())
          jobs.push_back(GetRecordAt(i).job);
      for (std::int32_t job : jobs) {
        if (!cancel && !m_runJobs.empty() && !m_runJobs.count(job)) continue;
        int count = 0, complete = 0;
        bool unfinished = false;
        for (std::size_t i = 0; i < GetRecordCount(); ++i) {
          const TransferRecord& record = GetRecordAt(i);
          if (record.job != job) continue;
          ++count;
          if (record.status == STATUS_DONE) ++complete;
          if (record.IsUnfinished()) unfinished = true;
        }
        if (cancel && !unfinished) continue;
        ReportRequest request;
        if (!StartReport(job, action, request)) continue;
        request.Add(prefix + "total_count", wxString::Format("%d", count));
        request.Add(prefix + "complete_count", wxString::Format("%d", complete));
        request.Add(prefix + "incomplete_count", wxString::Format("%d", count - complete));
        requests.push_back(std::move(request));
      }
    } else if (action == prefix + "complete") {
      const TransferRecord* record = FindRecord(index);
      if (!record) return false;
      ReportRequest request;
      if (!StartReport(record->job, action, request) || !AddFileReportFields(*record, request)) return false;
      requests.push_back(std::move(request));
    }
  }
  bool sent = false;
  for (ReportRequest& request : requests) sent = m_reportSender->Send(std::move(request)) || sent;
  return sent;
}
