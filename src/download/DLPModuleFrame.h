// The download window: its layout, the save folder and the download
// options; what it shares with the upload window comes from ModuleWindowCore.
#pragma once
#include <cstdint>
#include <vector>

#include "download/DLPModuleFrameBase.h"
#include "download/DownloadFileRecord.h"
#include "hostlink/TransferCodes.h"
#include "window/ModuleWindowCore.h"

// The layout comes first: the core uses its controls and goes before them.
class DLPModuleFrame : public DLPModuleFrameBase, public ModuleWindowCore {
public:
  DLPModuleFrame();
  ~DLPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

  // EXISTING_ASK, EXISTING_OVERWRITE or EXISTING_RESUME.
  std::int32_t GetExistingFileOption() const { return m_existingFileOption; }
  const wxString& GetSaveFolder() const { return m_saveFolder; }
  void SetFolder(const wxString& path);

protected:
  void OnCloseRequest(wxCloseEvent& event) override { HandleCloseRequest(event); }
  void OnCloseButton(wxCommandEvent&) override { HandleCloseButton(); }
  void OnSelectAll(wxCommandEvent&) override { HandleSelectAll(); }
  void OnRemove(wxCommandEvent&) override { HandleRemove(); }
  void OnMoveUp(wxCommandEvent&) override { HandleMoveUp(); }
  void OnMoveDown(wxCommandEvent&) override { HandleMoveDown(); }
  void OnStart(wxCommandEvent&) override { HandleStart(); }
  void OnPause(wxCommandEvent&) override { HandlePause(); }

  std::size_t GetRecordCount() const override { return m_records.size(); }
  TransferRecord& GetRecordAt(std::size_t i) override { return m_records[i]; }
  void EraseRecordAt(std::size_t i) override { m_records.erase(m_records.begin() + i); }
  TransferWorker* CreateWorker() override;
  wxString CurrentFileName(const TransferRowText& row) const override;
  bool ClosesWhileStopping() const override { return true; }
  wxString ReportPrefix() const override { return "_quendl_"; }
  wxString ReportUrl() const override { return m_reportUrl; }
  wxString UserAgent() const override { return m_userAgent; }
  void FirstRecordCharsetAndCookie(wxString& charset, wxString& cookie) override;
  bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) override;
  void OnAsk(wxCommandEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;

private:
  void SetExistingFileOption(std::int32_t option);

  std::vector<DownloadFileRecord> m_records;
  wxString m_reportUrl;
  wxString m_userAgent;
  wxString m_saveFolder;
  std::int32_t m_existingFileOption = EXISTING_ASK;
  // Still to come: the existing-file dialog, the remembered folder.
};
