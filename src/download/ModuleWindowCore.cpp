#include "download/ModuleWindowCore.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "download/DLCloseDialog.h"
#include "download/DLPModuleTaskIcon.h"
#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"
#include "ui/ErrorDlg.h"
#include "ui/QuenListCtrl.h"

ModuleWindowCore::ModuleWindowCore(wxFrame* window, Product product, const ModuleWindowControls& controls)
    : m_window(window), m_controls(controls), m_catalog(StringCatalog::Get()) {
  m_hostLink = std::make_unique<HostLink>(window, HostLinkConfig::For(product));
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

void ModuleWindowCore::DestroyDialogs() {
  delete m_errorDialog;
  m_errorDialog = nullptr;
  delete m_closeDialog;
  m_closeDialog = nullptr;
}

void ModuleWindowCore::WidenToFit(wxWindow* window, int width) {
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
  const ModuleWindowControls& w = m_controls;
  w.fileList->SetColumnTitle(0, c.GetText("ID_VELA_STR_FILENAME"));
  w.fileList->SetColumnTitle(1, c.GetText("ID_VELA_STR_SIZE"));
  w.fileList->SetColumnTitle(2, c.GetText("ID_VELA_STR_STATUS"));
  w.currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") + c.GetText("ID_VELA_STR_WAITING"));
  w.rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + "0.00KB / sec");
  w.progressText->SetLabel(c.GetText("ID_VELA_STR_PROGRESS") + "0.00KB / 0.00KB");
  w.timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + "00:00:00");
  w.selectAllButton->SetLabel(c.GetText("ID_VELA_STR_SELECT_ALL"));
  w.removeButton->SetLabel(c.GetText("ID_VELA_STR_REMOVE_SELECTED"));
  w.moveUpButton->SetLabel(c.GetText("ID_VELA_STR_UP_ICON"));
  w.moveDownButton->SetLabel(c.GetText("ID_VELA_STR_DOWN_ICON"));
  w.startButton->SetLabel(c.GetText("ID_VELA_STR_START"));
  w.pauseButton->SetLabel(c.GetText("ID_VELA_STR_PAUSE"));
  w.closeButton->SetLabel(c.GetText("ID_VELA_STR_CLOSE"));
  WidenToFit(w.timeLeftText, w.timeLeftWidth);
  WidenToFit(w.moveUpButton, 25);
  WidenToFit(w.moveDownButton, 25);
}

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

void ModuleWindowCore::HandleCloseRequest(wxCloseEvent& event) { event.Skip(); }

void ModuleWindowCore::HandleCloseButton() { m_window->Close(); }
