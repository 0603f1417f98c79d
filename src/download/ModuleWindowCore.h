// What the upload and download windows do alike: host link, tray icon,
// dialogs, the texts of the controls both layouts have, and the job intake.
// Each window derives from it beside its layout and keeps only its own.
#pragma once
#include <cstddef>
#include <memory>

#include <wx/string.h>
#include <wx/thread.h>

#include "hostlink/ChannelNumbers.h"

class DLCloseDialog;
class DLPModuleTaskIcon;
class ErrorDlg;
class HostLink;
class ModuleFrameBase;
class QuenListCtrl;
class StringCatalog;
class wxCloseEvent;
class wxWindow;

class ModuleWindowCore {
public:
  ModuleWindowCore(const ModuleWindowCore&) = delete;
  ModuleWindowCore& operator=(const ModuleWindowCore&) = delete;

  // Shows the window and links it to the host; false ends start-up.
  bool StartHostLink();
  bool IsRunning() const;
  const wxString& GetLanguage() const { return m_language; }
  // Length of the last job text taken from the host (until jobs are parsed).
  std::size_t GetLastJobLength() const { return m_lastJobLength; }
  HostLink& GetHostLink() { return *m_hostLink; }
  QuenListCtrl* GetFileList() const;
  DLPModuleTaskIcon* GetTrayIcon() const { return m_trayIcon; }
  // Both are null until SetupWindow.
  ErrorDlg* GetErrorDialog() const { return m_errorDialog; }
  DLCloseDialog* GetCloseDialog() const { return m_closeDialog; }

  // Keeps the laid-out width, but never cuts a text that the theme draws wider.
  static void WidenToFit(wxWindow* window, int width);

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

  // Until the close dialog and the worker exist, closing quits; both come
  // in here for both windows.
  void HandleCloseRequest(wxCloseEvent& event);
  void HandleCloseButton();

  // Runs for each job the host hands over, on the GUI thread, with the list
  // lock held. Parsing the job and adding its rows is the window's own.
  virtual void OnJobText(const wxString& text);

private:
  void TakeJobText(const wxString& text);
  void DestroyDialogs();

  ModuleFrameBase* m_window;
  StringCatalog* m_catalog;
  wxString m_language;
  std::unique_ptr<HostLink> m_hostLink;
  wxMutex m_listMutex;
  std::size_t m_lastJobLength = 0;
  // Still to come: the worker, its start and stop, row updates and reports.
  // Owned; the dialogs are children of the window and go with it.
  DLPModuleTaskIcon* m_trayIcon = nullptr;
  ErrorDlg* m_errorDialog = nullptr;
  DLCloseDialog* m_closeDialog = nullptr;
};
