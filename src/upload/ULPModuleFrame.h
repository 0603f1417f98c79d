// The upload window: owns the host link, the list and (later) the worker.
#pragma once
#include <memory>
#include <wx/thread.h>

#include "upload/ULPModuleFrameBase.h"

class DLCloseDialog;
class DLPModuleTaskIcon;
class ErrorDlg;
class HostLink;
class StringCatalog;

class ULPModuleFrame : public ULPModuleFrameBase {
public:
  ULPModuleFrame();
  ~ULPModuleFrame() override;

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);
  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink();

  bool IsRunning() const;
  const wxString& GetLanguage() const { return m_language; }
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
  // Runs for each job the host hands over, on the GUI thread.
  virtual void OnJobText(const wxString& text);

private:
  void DestroyDialogs();
  StringCatalog* m_catalog;
  wxString m_language;
  std::unique_ptr<HostLink> m_hostLink;
  // Guards the records, the post-data list and the list rows.
  wxMutex m_listMutex;
  std::size_t m_lastJobLength = 0;
  // Still to come: the worker.
  // Owned; the dialogs are children of this window and go with it.
  DLPModuleTaskIcon* m_trayIcon = nullptr;
  ErrorDlg* m_errorDialog = nullptr;
  DLCloseDialog* m_closeDialog = nullptr;
};
