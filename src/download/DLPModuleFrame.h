// The download window: its layout, the save folder and the download
// options; what it shares with the upload window comes from ModuleWindowCore.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "download/DLPModuleFrameBase.h"
#include "download/DownloadFileRecord.h"
#include "download/DownloadJobSettings.h"
#include "download/DownloadWorkerHost.h"
#include "hostlink/TransferCodes.h"
#include "window/ModuleWindow.h"

class AskSaveAsDlg;
class DLPModuleThread;

class DLPModuleFrame : public ModuleWindow<DLPModuleFrameBase>, public DownloadWorkerHost {
public:
  DLPModuleFrame();
  ~DLPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

  // EXISTING_ASK, EXISTING_OVERWRITE or EXISTING_RESUME.
  std::int32_t GetExistingFileOption() const { return m_existingFileOption.load(); }
  const wxString& GetSaveFolder() const { return m_saveFolder; }
  // Keeps the folder and shows it: one the user chose (or remembered)
  // shortened, one a job set in full and marked so, never remembered.
  void SetFolder(const wxString& path, bool setByJob = false);
  bool IsFolderSetByJob() const { return m_folderSetByJob; }
  // The folder line as shown.
  wxString GetFolderText() const;
  // A job's SetFolder is taken only when it is an absolute path to an
  // existing folder on this machine (no share, no network mount).
  static bool IsUsableJobFolder(const wxString& path);
  const DownloadJobSettings& GetJobSettings() const { return m_settings; }
  AskSaveAsDlg* GetAskSaveAsDialog() const { return m_askDialog; }

  // The folder as the window shows it: a text wider than 34 (characters
  // above code 126 count 2) keeps the start of its folder part, "..", the
  // separator, "..." and its last component, cut near 34 when still too wide.
  static wxString ShortenFolder(const wxString& path);
  static int DisplayWidth(const wxString& text);

  // For the worker, from its thread.
  bool NextFile(DownloadFileRecord& record, const PostedStatuses& posted) override;
  wxString GetSaveFolderForWorker() override;
  std::int32_t GetExistingFileOptionForWorker() override { return m_existingFileOption.load(); }
  DownloadJobSettings GetJobSettingsForWorker(std::int32_t job) override;
  void KeepSavePath(std::int32_t index, const wxString& path, bool chosen) override;
  void MarkRefused(std::int32_t index, const char* refusal) override;

protected:
  void OnChangeFolder(wxCommandEvent& event) override;
  void OnAsk(wxCommandEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;

  std::size_t GetRecordCount() const override { return m_records.size(); }
  TransferRecord& GetRecordAt(std::size_t i) override { return m_records[i]; }
  void EraseRecordAt(std::size_t i) override { m_records.erase(m_records.begin() + i); }
  void OnJobText(const wxString& text) override;
  TransferWorker* CreateWorker() override;
  wxString CurrentFileName(const TransferRowText& row) const override;
  void AfterRowUpdate(int rowSequence) override;
  void OnWorkStarting() override;
  void OnWorkStopped() override;
  void AfterAllDone() override;
  bool CloseWithoutAsking() override;
  bool ClosesWhileStopping() const override { return true; }
  wxString ReportPrefix() const override { return "_quendl_"; }
  wxString ReportUrl(std::int32_t job) const override;
  wxString UserAgent(std::int32_t job) const override;
  wxString OriginUrl(const TransferRecord& record) const override;
  void RecordCharsetAndCookie(const TransferRecord& record, wxString& charset, wxString& cookie) const override;
  bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) override;

private:
  void SetExistingFileOption(std::int32_t option);
  void OnFileExists(wxCommandEvent& event);
  DLPModuleThread* GetDownloadWorker() const;

  std::vector<DownloadFileRecord> m_records;
  // The last job's, for what the window itself shows and does.
  DownloadJobSettings m_settings;
  // Each job's own, by its number: its files' requests and reports use them.
  std::map<std::int32_t, DownloadJobSettings> m_jobs;
  // A folder a job named while work was under way: shown once the work stops.
  wxString m_pendingFolder;
  bool m_pendingSetByJob = false;
  bool m_folderSetByJob = false;
  wxString m_saveFolder;
  std::atomic<std::int32_t> m_existingFileOption{EXISTING_ASK};
  AskSaveAsDlg* m_askDialog = nullptr;
  // A close request came while the existing-file question was open.
};
