// The upload window: its layout and size; all it shares with the download
// window is in ModuleWindowCore.
#pragma once
#include "download/ModuleWindowCore.h"
#include "upload/ULPModuleFrameBase.h"

class ULPModuleFrame : public ULPModuleFrameBase {
public:
  ULPModuleFrame();
  ~ULPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);
  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink() { return m_core.StartHostLink(); }

  bool IsRunning() const { return m_core.IsRunning(); }
  const wxString& GetLanguage() const { return m_core.GetLanguage(); }
  // Length of the last job text taken from the host (until jobs are parsed).
  std::size_t GetLastJobLength() const { return m_core.GetLastJobLength(); }
  HostLink& GetHostLink() { return m_core.GetHostLink(); }
  QuenListCtrl* GetFileList() const { return m_core.GetFileList(); }
  DLPModuleTaskIcon* GetTrayIcon() const { return m_core.GetTrayIcon(); }
  // Both are null until SetupWindow.
  ErrorDlg* GetErrorDialog() const { return m_core.GetErrorDialog(); }
  DLCloseDialog* GetCloseDialog() const { return m_core.GetCloseDialog(); }

protected:
  void OnCloseRequest(wxCloseEvent& event) override { m_core.OnCloseRequest(event); }
  void OnCloseButton(wxCommandEvent&) override { m_core.OnCloseButton(); }
  // Runs for each job the host hands over, on the GUI thread, list locked
  // (the list lock also guards the post-data list).
  virtual void OnJobText(const wxString& text);

private:
  ModuleWindowCore m_core;
};
