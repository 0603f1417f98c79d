#include "upload/ULPModuleFrame.h"

#include <algorithm>

#include <wx/icon.h>
#include <wx/sizer.h>

#include "hostlink/HostLink.h"
#include "hostlink/StringCatalog.h"

namespace {
// Window icon: an upward arrow in the list's gauge colour.
const char* const kUploadIcon16[] = {
    "16 16 2 1",
    ". c None",
    "# c #B92A59",
    "................",
    ".......##.......",
    "......####......",
    ".....######.....",
    "....########....",
    "...##########...",
    "..############..",
    ".##############.",
    ".....######.....",
    ".....######.....",
    ".....######.....",
    ".....######.....",
    ".....######.....",
    ".....######.....",
    ".....######.....",
    "................",
};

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
  // The tray icon (upload direction, idle) is created here once it lands.
  SetIcon(wxIcon(kUploadIcon16));
}

ULPModuleFrame::~ULPModuleFrame() {
  // Writes the "NOT Running" note for the host when the link was started.
  m_hostLink.reset();
}

void ULPModuleFrame::SetupWindow(const wxString& language) {
  m_language = language;
  m_catalog->SetLanguage(language);
  // The network-error dialog (10 showings, 5 s) and the close dialog are
  // created here once they land; the list's column titles likewise.
  const StringCatalog& c = *m_catalog;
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
