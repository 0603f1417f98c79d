// Reaches the module's windows from outside, as a user would. The build
// takes one of two ways:
// - X11 (DesktopDriverX11.cpp): xdotool and ImageMagick on $DISPLAY;
//   windows are X window ids.
// - Windows (DesktopDriverWin32.cpp): os/desktop/ForeignWindows; windows are the
//   system's window handles, keys are pressed on the buttons they stand for
//   and screenshots are left to the X side (Wine draws into X).
#pragma once
#include <string>
#include <vector>

class ChildProcess;

class DesktopDriver {
public:
  // Waits until a visible window whose title matches the regular
  // expression exists (restricted to `pid` when > 0); its id, or "" on
  // time-out.
  std::string FindWindow(const std::string& titleRegex, int pid, int timeoutMs);
  std::string WindowTitle(const std::string& window);
  // Size of the window in pixels; false when unknown.
  bool WindowSize(const std::string& window, int& width, int& height);
  // An xdotool key name. On Windows only "Return" (the default button),
  // "Escape" (a close request) and "alt+LETTER" (the control whose mnemonic
  // it is).
  bool Key(const std::string& window, const std::string& key);
  // Asks the module's window to close as a user would: on X its Close
  // button (the bottom-right corner of both windows; without a window
  // manager there is no close box), on Windows the close box's request.
  bool CloseWindow(const std::string& window);
  // Asks the module to end the way hosts of its system do, which it takes
  // as a quit without a question: SIGTERM on X11; on Windows WM_CLOSE to
  // its main window (titled `mainTitleRegex`, shown or hidden in the tray).
  bool EndModule(ChildProcess& module, const std::string& mainTitleRegex);
  // Clicks at x,y inside the window; negative values count from the right
  // or bottom edge.
  bool Click(const std::string& window, int x, int y);
  // Clicks at x,y of the screen, on whatever window is there.
  bool ClickAt(int x, int y);
  // The visible top-level window highest in the stacking order, or "".
  std::string TopWindow();
  bool Screenshot(const std::string& window, const std::string& file);
  const std::string& Error() const { return m_error; }

private:
  bool Run(const std::string& program, const std::vector<std::string>& args, std::string* out,
           int timeoutMs);

  std::string m_error;
};
