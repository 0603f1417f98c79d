// The notification-area icon of a module window: idle icon, animation while
// files move, double click and a small menu to bring the window back, hide
// it or quit. Used by both module windows; GUI thread only.
#pragma once
#include <memory>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

class DLPModuleTaskIcon : public wxTaskBarIcon {
public:
  enum {
    ID_TRAY_OPEN = 10001,
    ID_TRAY_MINIMIZE = 10004,
    ID_TRAY_EXIT = 10005,
    ID_TIMER_UPLOAD = 1,
    ID_TIMER_DOWNLOAD = 2,
  };
  static constexpr int kFramePeriodMs = 150;

  // The window is not owned; it owns this icon. Nothing shows until the
  // first SetState().
  explicit DLPModuleTaskIcon(wxTopLevelWindow* window);
  ~DLPModuleTaskIcon() override;

  // Takes effect the next time the icon or an animation picture is set.
  void SetTooltip(const wxString& text);
  // Busy animates the direction's pictures; idle shows the idle icon.
  // Always drops a running animation first.
  void SetState(bool uploadDirection, bool busy);
  bool IsQuitRequested() const { return m_quitRequested != 0; }

  // Hides the window to the notification area. Where there is none it
  // minimises the window instead, so that the user can still get it back.
  // Both windows hide through here ("Minimize to Tray", close mode 1).
  static void HideToTray(wxTopLevelWindow* window);
  static void HideToTray(wxTopLevelWindow* window, bool trayAvailable);

  // The menu as the user sees it; the caller owns it.
  wxMenu* BuildMenu() const;

  // What is shown now: 0 idle icon, 1..5 animation picture, -1 nothing yet.
  int GetShownPicture() const { return m_shownPicture; }
  const wxString& GetShownTooltip() const { return m_shownTooltip; }
  int GetFrame() const { return m_frame; }
  // The running animation timer, or null when idle.
  const wxTimer* GetAnimationTimer() const { return m_timer.get(); }
  // Animation timers alive in the process (one per animating icon).
  static int LiveAnimationTimers();

protected:
  wxMenu* CreatePopupMenu() override { return BuildMenu(); }

private:
  void OnTimer(wxTimerEvent& event);
  void OnLeftDoubleClick(wxTaskBarIconEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnMinimize(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void ShowPicture(const wxIcon& icon, int picture, bool uploadDirection);
  void StopAnimation();

  wxTopLevelWindow* m_window;
  std::unique_ptr<wxTimer> m_timer;
  int m_frame = 0;
  char m_quitRequested = 0;
  wxString m_tooltip;
  int m_shownPicture = -1;
  wxString m_shownTooltip;
};
