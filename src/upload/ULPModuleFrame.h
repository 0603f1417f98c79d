// The upload window: its layout and size, its records and job settings;
// what it shares with the download window comes from ModuleWindowCore.
#pragma once
#include <vector>

#include "upload/ULPModuleFrameBase.h"
#include "upload/UploadFileRecord.h"
#include "window/ModuleWindowCore.h"

// The layout comes first: the core uses its controls and goes before them.
class ULPModuleFrame : public ULPModuleFrameBase, public ModuleWindowCore {
public:
  ULPModuleFrame();
  ~ULPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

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
  wxString ReportPrefix() const override { return "_quenul_"; }
  wxString ReportUrl() const override { return m_completeUrl; }
  wxString UserAgent() const override { return m_userAgent; }
  void FirstRecordCharsetAndCookie(wxString& charset, wxString& cookie) override;
  bool AddFileReportFields(const TransferRecord& record, ReportRequest& request) override;

private:
  std::vector<UploadFileRecord> m_records;
  wxString m_completeUrl;
  wxString m_userAgent;
};
