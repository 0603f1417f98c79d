// The download window: owns the host link, the list and (later) the worker.
#pragma once
#include <cstdint>
#include <memory>
#include <wx/thread.h>

#include "download/DLPModuleFrameBase.h"

class DLCloseDialog;
class DLPModuleTaskIcon;
class ErrorDlg;
class HostLink;
class StringCatalog;

class DLPModuleFrame : public DLPModuleFrameBase {
public:
  DLPModuleFrame();
  ~DLPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);
  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink();

  bool IsRunning() const;
  const wxString& GetLanguage() const { return m_language; }
  // 4001 ask, 4002 overwrite, 4003 resume.
  std::int32_t GetExistingFileOption() const { return m_existingFileOption; }
  const wxString& GetSaveFolder() const { return m_saveFolder; }
  void SetFolder(const wxString& path);
  // Length of the last job text taken from the host (until jobs are parsed).
  std::size_t GetLastJobLength() const { return m_lastJobLength; }
  HostLink& GetHostLink() { return *m_hostLink; }
  QuenListCtrl* GetFileList() const { return m_fileList; }
  DLPModuleTaskIcon* GetTrayIcon() const { return m_trayIcon; }
  // Both are null until SetupWindow.
  ErrorDlg* GetErrorDialog() const { return m_errorDialog; }
  DLCloseDialog* GetCloseDialog() const { return m_closeDialog; }

protected:
  void OnCloseRequest(wxCloseEvent& event) override;
  void OnCloseButton(wxCommandEvent& event) override;
  void OnAsk(wxCommandEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;
  // Runs for each job the host hands over, on the GUI thread.
  virtual void OnJobText(const wxString& text);

private:
  void DestroyDialogs();
  void SetExistingFileOption(std::int32_t option);

  StringCatalog* m_catalog;
  wxString m_language;
  wxString m_saveFolder;
  std::int32_t m_existingFileOption = 4001;
  std::unique_ptr<HostLink> m_hostLink;
  // Guards the records and the list rows between the GUI thread and the worker.
  wxMutex m_listMutex;
  std::size_t m_lastJobLength = 0;
  // Still to come: the existing-file dialog, the remembered folder, the worker.
  // Owned; the dialogs are children of this window and go with it.
  DLPModuleTaskIcon* m_trayIcon = nullptr;
  ErrorDlg* m_errorDialog = nullptr;
  DLCloseDialog* m_closeDialog = nullptr;
};
