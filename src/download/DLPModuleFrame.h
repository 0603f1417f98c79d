// The download window: its layout, the save folder and the download
// options; what it shares with the upload window comes from ModuleWindowCore.
#pragma once
#include <atomic>
#include <cstdint>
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
  // Keeps the folder and shows it shortened.
  void SetFolder(const wxString& path);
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
  DownloadJobSettings GetJobSettingsForWorker() override;
  void KeepSavePath(std::int32_t index, const wxString& path, bool chosen) override;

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
  wxString ReportUrl() const override { return m_settings.reportUrl; }
  wxString UserAgent() const override { return m_settings.userAgent; }
  void FirstRecordCharsetAndCookie(wxString& charset, wxString& cookie) override;
  bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) override;

private:
  void SetExistingFileOption(std::int32_t option);
  void OnFileExists(wxCommandEvent& event);
  DLPModuleThread* GetDownloadWorker() const;

  std::vector<DownloadFileRecord> m_records;
  DownloadJobSettings m_settings;
  wxString m_saveFolder;
  std::atomic<std::int32_t> m_existingFileOption{EXISTING_ASK};
  AskSaveAsDlg* m_askDialog = nullptr;
  // A close request came while the existing-file question was open.
};
