/*
 * Holds what both module windows share: the host link, whose job handler feeds TakeJobText under
 * the list lock, the tray icon, and the error and close dialogs. SetupShared sets the catalog's
 * language first and then creates the dialogs, and each later call rebuilds them. The destructor
 * takes the link down first, then the dialogs, then the icon.
 */
#include "download/ModuleWindowCore.h"

#include <algorithm>

#include "download/DLCloseDialog.h"
#include "download/DLPModuleTaskIcon.h"
#include "download/ModuleFrameBase.h"
#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"

ModuleWindowCore::ModuleWindowCore(ModuleFrameBase* window, Product product)
    : m_window(window), m_catalog(StringCatalog::Get()) {
  m_hostLink = std::make_unique<HostLink>(window, HostLinkConfig::For(product));
  // The host link calls this with each job text, and TakeJobText locks the list before the
  // window's OnJobText sees it.
  m_hostLink->SetJobHandler([this](const wxString& text) { TakeJobText(text); });
  RegisterBuiltInCatalogs(*m_catalog);
  m_trayIcon = new DLPModuleTaskIcon(window);
  m_trayIcon->SetState(/*uploadDirection=*/product == Product::Upload, /*busy=*/false);
}

ModuleWindowCore::~ModuleWindowCore() {
  // Writes the "NOT Running" note for the host when the link was started.
  m_hostLink.reset();
  DestroyDialogs();
  // Not a window, so nothing else deletes it.
  m_trayIcon->RemoveIcon();
  delete m_trayIcon;
  m_trayIcon = nullptr;
}

// Nulls each pointer after deleting it, so a second call from a later SetupShared or from the
// destructor deletes nothing twice.
void ModuleWindowCore::DestroyDialogs() {
  delete m_errorDialog;
  m_errorDialog = nullptr;
  delete m_closeDialog;
  m_closeDialog = nullptr;
}

void ModuleWindowCore::WidenToFit(wxWindow* window, int width) {
  // The best size is cached and must be recomputed after a new label. Example: width 25 with a
  // best width of 40 gives 40, and with a best width of 20 gives 25; the minimum height stays.
  window->InvalidateBestSize();
  window->SetMinSize(wxSize(std::max(width, window->GetBestSize().x), window->GetMinSize().y));
}

void ModuleWindowCore::SetupShared(const wxString& language) {
  m_language = language;
  m_catalog->SetLanguage(language);
  // The dialogs take their texts from the catalog when they are made, so
  // they come after the language; a second set-up makes them anew.
  DestroyDialogs();
  m_errorDialog = new ErrorDlg(m_window, 10, 5);
  m_closeDialog = new DLCloseDialog(m_window);
  const StringCatalog& c = *m_catalog;
  ModuleFrameBase& w = *m_window;
  w.m_fileList->SetColumnTitle(0, c.GetText("ID_VELA_STR_FILENAME"));
  w.m_fileList->SetColumnTitle(1, c.GetText("ID_VELA_STR_SIZE"));
  w.m_fileList->SetColumnTitle(2, c.GetText("ID_VELA_STR_STATUS"));
  w.m_currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") + c.GetText("ID_VELA_STR_WAITING"));
  w.m_rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + "0.00KB / sec");
  w.m_progressText->SetLabel(c.GetText("ID_VELA_STR_PROGRESS") + "0.00KB / 0.00KB");
  w.m_timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + "00:00:00");
  w.m_selectAllButton->SetLabel(c.GetText("ID_VELA_STR_SELECT_ALL"));
  w.m_removeButton->SetLabel(c.GetText("ID_VELA_STR_REMOVE_SELECTED"));
  w.m_moveUpButton->SetLabel(c.GetText("ID_VELA_STR_UP_ICON"));
  w.m_moveDownButton->SetLabel(c.GetText("ID_VELA_STR_DOWN_ICON"));
  w.m_startButton->SetLabel(c.GetText("ID_VELA_STR_START"));
  w.m_pauseButton->SetLabel(c.GetText("ID_VELA_STR_PAUSE"));
  w.m_closeButton->SetLabel(c.GetText("ID_VELA_STR_CLOSE"));
  // Runs after the labels are set, so the best sizes measure the new texts.
  WidenToFit(w.m_timeLeftText, w.m_timeLeftWidth);
  WidenToFit(w.m_moveUpButton, 25);
  WidenToFit(w.m_moveDownButton, 25);
}

QuenListCtrl* ModuleWindowCore::GetFileList() const { return m_window->m_fileList; }

bool ModuleWindowCore::StartHostLink() { return m_hostLink->Start(); }

bool ModuleWindowCore::IsRunning() const { return m_hostLink->IsStarted(); }

void ModuleWindowCore::TakeJobText(const wxString& text) {
  wxMutexLocker lock(m_listMutex);
  m_lastJobLength = text.length();
  OnJobText(text);
}

void ModuleWindowCore::OnJobText(const wxString&) {
  // Parsing the job and adding its rows comes with the job settings.
}

// Skipping lets wxWidgets' default close handling destroy the frame.
void ModuleWindowCore::HandleCloseRequest(wxCloseEvent& event) { event.Skip(); }

// Raises the same close event as the title bar does.
void ModuleWindowCore::HandleCloseButton() { m_window->Close(); }
