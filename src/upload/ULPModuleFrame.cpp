#include "upload/ULPModuleFrame.h"

#include <algorithm>

#include <wx/icon.h>
#include <wx/sizer.h>

#include "download/DLCloseDialog.h"
#include "download/DLPModuleTaskIcon.h"
#include "download/TrayImages.h"
#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"
#include "ui/ErrorDlg.h"

namespace {
// Keeps the laid-out width, but never cuts a text that the theme draws wider.
void WidenToFit(wxWindow* window, int width) {
  window->InvalidateBestSize();
  window->SetMinSize(wxSize(std::max(width, window->GetBestSize().x), window->GetMinSize().y));
}
}  // namespace

ULPModuleFrame::ULPModuleFrame()
    : ULPModuleFrameBase(nullptr), m_catalog(StringCatalog::Get()) {
  m_hostLink = std::make_unique<HostLink>(this, HostLinkConfig::For(Product::Upload));
  m_hostLink->SetJobHandler([this](const wxString& text) { OnJobText(text); });
  RegisterBuiltInCatalogs(*m_catalog);
  m_trayIcon = new DLPModuleTaskIcon(this);
  m_trayIcon->SetState(/*uploadDirection=*/true, /*busy=*/false);
  SetIcon(TrayImages::Idle());
}

ULPModuleFrame::~ULPModuleFrame() {
  // Writes the "NOT Running" note for the host when the link was started.
  m_hostLink.reset();
  DestroyDialogs();
  // Not a window, so nothing else deletes it.
  m_trayIcon->RemoveIcon();
  delete m_trayIcon;
  m_trayIcon = nullptr;
}

void ULPModuleFrame::DestroyDialogs() {
  delete m_errorDialog;
  m_errorDialog = nullptr;
  delete m_closeDialog;
  m_closeDialog = nullptr;
}

void ULPModuleFrame::SetupWindow(const wxString& language) {
  m_language = language;
  m_catalog->SetLanguage(language);
  // The dialogs take their texts from the catalog when they are made, so
  // they come after the language; a second set-up makes them anew.
  DestroyDialogs();
  m_errorDialog = new ErrorDlg(this, 10, 5);
  m_closeDialog = new DLCloseDialog(this);
  const StringCatalog& c = *m_catalog;
  m_fileList->SetColumnTitle(0, c.GetText("ID_VELA_STR_FILENAME"));
  m_fileList->SetColumnTitle(1, c.GetText("ID_VELA_STR_SIZE"));
  m_fileList->SetColumnTitle(2, c.GetText("ID_VELA_STR_STATUS"));
  m_currentFileText->SetLabel(c.GetText("ID_VELA_STR_CURRENT_FILE") + c.GetText("ID_VELA_STR_WAITING"));
  m_rateText->SetLabel(c.GetText("ID_VELA_STR_TRANSFER_RATE") + "0.00KB / sec");
  m_progressText->SetLabel(c.GetText("ID_VELA_STR_PROGRESS") + "0.00KB / 0.00KB");
  m_timeLeftText->SetLabel(c.GetText("ID_VELA_STR_TILE_LEFT") + "00:00:00");
  m_selectAllButton->SetLabel(c.GetText("ID_VELA_STR_SELECT_ALL"));
  m_removeButton->SetLabel(c.GetText("ID_VELA_STR_REMOVE_SELECTED"));
  m_moveUpButton->SetLabel(c.GetText("ID_VELA_STR_UP_ICON"));
  m_moveDownButton->SetLabel(c.GetText("ID_VELA_STR_DOWN_ICON"));
  m_startButton->SetLabel(c.GetText("ID_VELA_STR_START"));
  m_pauseButton->SetLabel(c.GetText("ID_VELA_STR_PAUSE"));
  m_closeButton->SetLabel(c.GetText("ID_VELA_STR_CLOSE"));
  m_startButton->Enable();
  m_pauseButton->Enable();
  WidenToFit(m_timeLeftText, 110);
  WidenToFit(m_moveUpButton, 25);
  WidenToFit(m_moveDownButton, 25);
  m_panel->Layout();
  // 450 x 340 unless the theme's controls need more.
  const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
  const wxSize size(std::max(450, needed.x), std::max(340, needed.y));
  SetSizeHints(size, size);
  SetSize(size);
  Layout();
}

bool ULPModuleFrame::StartHostLink() { return m_hostLink->Start(); }

bool ULPModuleFrame::IsRunning() const { return m_hostLink->IsStarted(); }

void ULPModuleFrame::OnJobText(const wxString& text) {
  wxMutexLocker lock(m_listMutex);
  // Parsing the job and adding its rows comes with the job settings.
  m_lastJobLength = text.length();
}

void ULPModuleFrame::OnCloseRequest(wxCloseEvent& event) {
  // Until the close dialog and the worker exist, closing quits.
  event.Skip();
}

void ULPModuleFrame::OnCloseButton(wxCommandEvent&) { Close(); }
