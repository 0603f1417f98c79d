#include "window/DLPModuleTaskIcon.h"

#include <atomic>
#include <wx/menu.h>

#include "window/TrayImages.h"
#include "hostlink/StringCatalog.h"
#include "os/desktop/ForegroundWindow.h"

namespace {

std::atomic<int> g_liveTimers{0};

class AnimationTimer : public wxTimer {
public:
  AnimationTimer(wxEvtHandler* owner, int id) : wxTimer(owner, id) { ++g_liveTimers; }
  ~AnimationTimer() override { --g_liveTimers; }
};

}  // namespace

DLPModuleTaskIcon::DLPModuleTaskIcon(wxTopLevelWindow* window)
    : m_window(window) {
  Bind(wxEVT_TIMER, &DLPModuleTaskIcon::OnTimer, this, ID_TIMER_UPLOAD);
  Bind(wxEVT_TIMER, &DLPModuleTaskIcon::OnTimer, this, ID_TIMER_DOWNLOAD);
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, &DLPModuleTaskIcon::OnLeftDoubleClick, this);
  Bind(wxEVT_MENU, &DLPModuleTaskIcon::OnOpen, this, ID_TRAY_OPEN);
  Bind(wxEVT_MENU, &DLPModuleTaskIcon::OnMinimize, this, ID_TRAY_MINIMIZE);
  Bind(wxEVT_MENU, &DLPModuleTaskIcon::OnExit, this, ID_TRAY_EXIT);
}

DLPModuleTaskIcon::~DLPModuleTaskIcon() { StopAnimation(); }

int DLPModuleTaskIcon::LiveAnimationTimers() { return g_liveTimers.load(); }

void DLPModuleTaskIcon::SetTooltip(const wxString& text) { m_tooltip = text; }

void DLPModuleTaskIcon::StopAnimation() {
  if (!m_timer) return;
  m_timer->Stop();
  m_timer.reset();
}

void DLPModuleTaskIcon::SetState(bool uploadDirection, bool busy) {
  StopAnimation();
  if (busy) {
    m_frame = 0;
    m_timer = std::make_unique<AnimationTimer>(
        this, uploadDirection ? ID_TIMER_UPLOAD : ID_TIMER_DOWNLOAD);
    m_timer->Start(kFramePeriodMs, wxTIMER_CONTINUOUS);
  } else {
    ShowPicture(TrayImages::Idle(), 0, uploadDirection);
  }
}

void DLPModuleTaskIcon::ShowPicture(const wxIcon& icon, int picture, bool uploadDirection) {
  const wxString tooltip =
      !m_tooltip.empty() ? m_tooltip : wxString(uploadDirection ? "QuenUL+" : "QuenDL+");
  SetIcon(wxBitmapBundle(icon), tooltip);
  m_shownPicture = picture;
  m_shownTooltip = tooltip;
}

void DLPModuleTaskIcon::OnTimer(wxTimerEvent& event) {
  const bool upload = event.GetId() == ID_TIMER_UPLOAD;
  m_frame = m_frame >= TrayImages::kFrames ? 1 : m_frame + 1;
  ShowPicture(TrayImages::Animation(upload, m_frame), m_frame, upload);
}

wxMenu* DLPModuleTaskIcon::BuildMenu() const {
  // The catalog is looked up each time: the language may change meanwhile.
  const StringCatalog* catalog = StringCatalog::Get();
  auto* menu = new wxMenu;
  menu->Append(ID_TRAY_OPEN, catalog->GetText("ID_VELA_STR_TRAY_OPEN_DL"));
  menu->Append(ID_TRAY_MINIMIZE, catalog->GetText("ID_VELA_STR_TRAY_MINIMIZE"));
  menu->AppendSeparator();
  menu->Append(ID_TRAY_EXIT, catalog->GetText("ID_VELA_STR_TRAY_EXIT"));
  return menu;
}

void DLPModuleTaskIcon::HideToTray(wxTopLevelWindow* window) {
  HideToTray(window, wxTaskBarIcon::IsAvailable());
}

void DLPModuleTaskIcon::HideToTray(wxTopLevelWindow* window, bool trayAvailable) {
  if (window == nullptr) return;
  if (trayAvailable) {
    window->Hide();
  } else {
    // Without a notification area a hidden window could only come back
    // through the host; a minimised one stays in the task list.
    window->Show();
    window->Iconize(true);
  }
}

void DLPModuleTaskIcon::OnLeftDoubleClick(wxTaskBarIconEvent&) {
  if (m_window == nullptr) return;
  m_window->Show();
  if (m_window->IsIconized()) m_window->Restore();
  ForegroundWindow::Take(*m_window);
}

void DLPModuleTaskIcon::OnOpen(wxCommandEvent&) {
  if (m_window == nullptr) return;
  m_window->Show();
  if (m_window->IsShown() && !m_window->IsIconized()) return;
  // Minimising and restoring brings the window to the front.
  m_window->Iconize(true);
  m_window->Restore();
  ForegroundWindow::Take(*m_window);
}

void DLPModuleTaskIcon::OnMinimize(wxCommandEvent&) { HideToTray(m_window); }

void DLPModuleTaskIcon::OnExit(wxCommandEvent&) {
  m_quitRequested = 1;
  if (m_window != nullptr) m_window->Close(false);
}
