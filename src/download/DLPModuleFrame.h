// The download window: its layout, the save folder and the download
// options; all it shares with the upload window is in ModuleWindowCore.
#pragma once
#include <cstdint>

#include "download/DLPModuleFrameBase.h"
#include "download/ModuleWindowCore.h"

class DLPModuleFrame : public DLPModuleFrameBase {
public:
  DLPModuleFrame();
  ~DLPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);
  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink() { return m_core.StartHostLink(); }

  bool IsRunning() const { return m_core.IsRunning(); }
  const wxString& GetLanguage() const { return m_core.GetLanguage(); }
  // 4001 ask, 4002 overwrite, 4003 resume.
  std::int32_t GetExistingFileOption() const { return m_existingFileOption; }
  const wxString& GetSaveFolder() const { return m_saveFolder; }
  void SetFolder(const wxString& path);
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
  void OnAsk(wxCommandEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;
  // Runs for each job the host hands over, on the GUI thread, list locked.
  virtual void OnJobText(const wxString& text);

private:
  void SetExistingFileOption(std::int32_t option);

  ModuleWindowCore m_core;
  wxString m_saveFolder;
  std::int32_t m_existingFileOption = 4001;
  // Still to come: the existing-file dialog, the remembered folder.
};
