// What the upload and download windows do alike: host link, tray icon,
// dialogs, the texts of the controls both layouts have, the job intake, the
// worker's start and stop, row updates and progress texts, the questions,
// the end of the work, reports and closing. Each window derives from it
// beside its layout and keeps only its own: its records, job parsing, worker
// and report fields, through the hooks below.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <wx/string.h>
#include <wx/thread.h>

#include "hostlink/ChannelNumbers.h"
#include "hostlink/TransferCodes.h"

class DLCloseDialog;
class DLPModuleTaskIcon;
class ErrorDlg;
class HostLink;
class ModuleFrameBase;
class QuenListCtrl;
class ReportSender;
class StringCatalog;
class TransferWorker;
class WorkerMailbox;
struct ReportRequest;
struct TransferRecord;
struct TransferRowText;
class wxCloseEvent;
class wxCommandEvent;
class wxDialog;
class wxWindow;

class ModuleWindowCore {
public:
  ModuleWindowCore(const ModuleWindowCore&) = delete;
  ModuleWindowCore& operator=(const ModuleWindowCore&) = delete;

  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink();
  // For the module's own start-up, before the window is made: its tray
  // icon's picture and its question dialogs come once the window is shown
  // and linked, so the host hears "Running" sooner. Off by default.
  static void DeferExtrasUntilLinked(bool defer);
  bool IsRunning() const;
  const wxString& GetLanguage() const { return m_language; }
  HostLink& GetHostLink() { return *m_hostLink; }
  // How often the window told the user that a report URL was refused.
  int ReportRefusalsShown() const { return m_refusalsShown; }
  // Length of the last job text taken from the host.
  std::size_t GetLastJobLength() const { return m_lastJobLength; }
  QuenListCtrl* GetFileList() const;
  DLPModuleTaskIcon* GetTrayIcon() const { return m_trayIcon; }
  // Both are null until SetupWindow.
  ErrorDlg* GetErrorDialog() const { return m_errorDialog; }
  DLCloseDialog* GetCloseDialog() const { return m_closeDialog; }
  TransferWorker* GetWorker() const { return m_worker; }
  // True while a close request stops the worker; workers read it too.
  bool IsStopping() const { return m_stopping.load(); }
  std::int32_t GetCloseMode() const { return m_closeMode; }
  // Where the workers' events wait for the GUI thread.
  const WorkerMailbox& GetWorkerMailbox() const { return *m_mailbox; }

  // The reports still to go out belong to the process, not to the window:
  // the application keeps this and drains it after the window has gone, so
  // the window (and its hold on the host's names) goes at once.
  std::shared_ptr<ReportSender> ShareReportSender() { return m_reportSender; }

  // The host or the session ends the module (SIGTERM): an open question
  // ends unanswered, then the window quits as through the close dialog's
  // Quit, with the cancel report when files are unfinished.
  void RequestQuit();

  // Keeps the laid-out width (in scale-independent pixels), but never cuts a
  // text that the theme draws wider.
  static void WidenToFit(wxWindow* window, int width);

  // The current-file line's name: ASCII names longer than 45 characters are
  // cut to 45, others longer than 26 to 26, each followed by "...".
  static wxString ShortenCurrentName(const wxString& name);
  // Percent of done in size, truncated, in double precision; 100 when the
  // size is 0 or less.
  static int Percent(std::int64_t done, std::int64_t size);

protected:
  // Links the product's channels to the window and puts the idle tray icon up.
  ModuleWindowCore(ModuleFrameBase* window, Product product);
  // Host link first (it writes "NOT Running"), then the dialogs, then the
  // tray icon; listed after the layout, the core goes while the window is
  // still whole. Never deleted on its own, so not virtual.
  ~ModuleWindowCore();

  // Applies the language, makes the dialogs anew and sets the shared texts.
  // The window then sets its own texts and lays itself out.
  void SetupShared(const wxString& language);
  const StringCatalog& GetCatalog() const { return *m_catalog; }
  // Guards the records and the list rows between the GUI thread and the worker.
  wxMutex& GetListMutex() { return m_listMutex; }

  // --- Records, owned by the window in job order -------------------------
  virtual std::size_t GetRecordCount() const = 0;
  virtual TransferRecord& GetRecordAt(std::size_t i) = 0;
  virtual void EraseRecordAt(std::size_t i) = 0;
  // The first record with the index, or null. Caller holds the list lock.
  TransferRecord* FindRecord(std::int32_t index);
  // A new file's index: unique for the window's life, so a row update or a
  // report never reaches another file's row after removals.
  std::int32_t TakeNextIndex() { return m_nextIndex++; }
  // A new job's number, unique for the window's life.
  std::int32_t TakeNextJob() { return m_nextJob++; }
  // Work is under way or about to go on without the user's Start (a
  // worker, a stop that may restart it, a question open over it): a job's
  // files that come now wait for the next Start.
  bool IsWorkUnderWay() const;
  // Appends a waiting row for a new file (name, size text, "wait"); a file
  // the module refused (refusal: its catalog key) is failed with that text.
  void AddFileRow(const wxString& displayName, std::int64_t size, std::int32_t index,
                  const char* refusal = nullptr);

  // --- Settings both jobs carry --------------------------------------------
  // A non-empty title becomes the window's title and the tray's tooltip,
  // and the tray shows its idle look.
  void ApplyProgramTitle(const wxString& title);
  void SetCloseMode(std::int32_t mode) { m_closeMode = mode; }

  // --- Worker ---------------------------------------------------------------
  // A new worker for the current records and settings (not yet running).
  virtual TransferWorker* CreateWorker() = 0;
  // Creates and runs a worker; false when the thread cannot start.
  bool StartWorker();
  // Cancels the worker, waits for its end, deletes it and applies every
  // event it had posted (rows, reports, its end), so what comes next sees
  // the records as the worker left them. The file it moved becomes
  // "stopped". True when a worker was stopped with work left; false when
  // there was none, or it had run out of files just before (the work has
  // ended then, and nothing is to be restarted).
  bool StopWorker();
  // For the window's destruction: stops (not cancels) the worker. Each
  // window calls it first in its destructor, while its records still exist.
  void ShutdownWorker();

  // --- Handlers the layouts' virtual handlers call ------------------------
  void HandleStart();
  void HandlePause();
  void HandleSelectAll();
  void HandleMoveUp();
  void HandleMoveDown();
  void HandleRemove();
  void HandleCloseRequest(wxCloseEvent& event);
  void HandleCloseButton();

  // --- Hooks ---------------------------------------------------------------
  // Runs for each job the host hands over, on the GUI thread, with the list
  // lock held. Parsing the job and adding its rows is the window's own.
  virtual void OnJobText(const wxString& text);
  // The name the current-file line shows for a row update.
  virtual wxString CurrentFileName(const TransferRowText& row) const = 0;
  // After a row update was applied (list lock held), with the sequence the
  // worker posted it with (the event's number).
  virtual void AfterRowUpdate(int /*rowSequence*/) {}
  // Start pressed, before the worker starts; Pause pressed / work ended.
  virtual void OnWorkStarting() {}
  virtual void OnWorkStopped() {}
  // The worker ran out of files and was deleted.
  virtual void AfterAllDone() {}
  // True when closing may go ahead without asking (download: "Close" ticked
  // and everything finished).
  virtual bool CloseWithoutAsking() { return false; }
  // A close request that comes while the worker is being stopped: the
  // download window lets it through, the upload window ignores it.
  virtual bool ClosesWhileStopping() const { return false; }
  // "_quenul_" or "_quendl_": the prefix of the report actions and fields.
  virtual wxString ReportPrefix() const = 0;
  // The report URL and user agent of a job.
  virtual wxString ReportUrl(std::int32_t job) const = 0;
  virtual wxString UserAgent(std::int32_t job) const = 0;
  // The URL a record's cookie came with (download: the file's, upload: the
  // page's): a job's reports go only to the origin of all of these.
  virtual wxString OriginUrl(const TransferRecord& record) const = 0;
  // The charset and cookie of a record; a job's reports use its first one's.
  virtual void RecordCharsetAndCookie(const TransferRecord& record, wxString& charset,
                                      wxString& cookie) const = 0;
  // Adds the per-file fields of the record; false when none can be sent.
  virtual bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) = 0;

  // Builds the report on the GUI thread (fields as they are now) and hands
  // it to the sender; false when nothing is sent. action is the full name with its
  // prefix ("_quenul_complete", "..._complete_all", "..._cancel").
  bool Report(const wxString& action, std::int32_t index);
  // Whether the window told the user that a job's report URL was refused.
  bool ToldReportRefused(std::int32_t job) const { return m_toldRefused.count(job) > 0; }
  ReportSender& GetReportSender() { return *m_reportSender; }

  // Sets the progress line and the gauge from the totals of every record.
  void ShowTotals();

  // Every question dialog runs through here. A close or quit that comes while
  // one is open (tray Exit, SIGTERM) ends it with `unansweredCode` and comes
  // back once the asking handler has returned, so the window never goes from
  // under a modal loop. The handler must then drop the answer: check
  // IsClosePending() after this returns.
  int ShowQuestion(wxDialog& dialog, int unansweredCode);
  bool IsClosePending() const { return m_closePending; }

private:
  void TakeJobText(const wxString& text);
  // The head of a job's report (URL, agent, charset, cookie, action); false
  // when the job has no report URL or one of another origin than its files
  // (then the user is told, once per job). List lock held.
  bool StartReport(std::int32_t job, const wxString& action, ReportRequest& request);
  void TellReportRefused(std::int32_t job);
  void DestroyDialogs();
  // The dialogs in the current language, unless they exist already.
  void MakeDialogs();
  // What start-up put off: the dialogs and the idle tray picture.
  void MakeDeferredExtras();
  void BindTransferEvents();
  void OnTransferRow(wxCommandEvent& event);
  void OnNetworkError(wxCommandEvent& event);
  void OnAllDone(wxCommandEvent& event);
  void OnReport(wxCommandEvent& event);
  void OnHideAndContinue(wxCommandEvent& event);
  // Deletes a worker whose thread has ended or is told to end.
  void JoinWorker();
  void SetStatusCell(int row, std::int32_t status, std::int64_t done, std::int64_t size,
                     const char* refusal);
  // The current-file name of the first moving file in list order; the
  // fallback when none moves.
  wxString FirstMovingName(const wxString& fallback) const;
  // Ends every open question; true when there was one (the close then waits).
  bool EndOpenQuestions();

  ModuleFrameBase* m_window;
  Product m_product;
  StringCatalog* m_catalog;
  wxString m_language;
  std::unique_ptr<HostLink> m_hostLink;
  wxMutex m_listMutex;
  std::size_t m_lastJobLength = 0;
  std::int32_t m_nextIndex = 0;
  std::int32_t m_nextJob = 0;
  // The jobs whose files the last Start set moving: the end of the work
  // reports for these.
  std::set<std::int32_t> m_runJobs;
  std::set<std::int32_t> m_toldRefused;
  int m_refusalsShown = 0;
  // A close in hide mode posted the worker's restart.
  bool m_resumePosted = false;
  std::int32_t m_closeMode = CLOSE_MODE_ASK;
  TransferWorker* m_worker = nullptr;
  int m_workerGeneration = 0;
  // The current-file names of the files whose last row says moving, by
  // index: with several at once the line names the first in list order.
  std::map<std::int32_t, wxString> m_movingNames;
  std::atomic<bool> m_stopping{false};
  // Open question dialogs, innermost last, with their unanswered codes.
  std::vector<std::pair<wxDialog*, int>> m_openQuestions;
  bool m_closePending = false;
  // A close nothing could veto has run: the window is going.
  bool m_closed = false;
  bool m_quitRequested = false;
  // Until the deferred extras are made (see DeferExtrasUntilLinked).
  bool m_extrasDeferred = false;
  bool m_setUp = false;
  std::shared_ptr<ReportSender> m_reportSender;
  std::unique_ptr<WorkerMailbox> m_mailbox;
  // While StopWorker applies a stopped worker's events, and whether its
  // end of work was among them.
  bool m_applyingStopped = false;
  bool m_stoppedWorkerFinished = false;
  // Owned; the dialogs are children of the window and go with it.
  DLPModuleTaskIcon* m_trayIcon = nullptr;
  ErrorDlg* m_errorDialog = nullptr;
  DLCloseDialog* m_closeDialog = nullptr;
};
