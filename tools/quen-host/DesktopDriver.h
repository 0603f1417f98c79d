// Reaches the module's windows from outside through xdotool and ImageMagick
// on $DISPLAY, as a user would.
#pragma once
#include <string>
#include <vector>

class DesktopDriver {
public:
  // Waits until a visible window whose title matches the regular
  // expression exists (restricted to `pid` when > 0); its id, or "" on
  // time-out.
  std::string FindWindow(const std::string& titleRegex, int pid, int timeoutMs);
  std::string WindowTitle(const std::string& window);
  // Size of the window in pixels; false when unknown.
  bool WindowSize(const std::string& window, int& width, int& height);
  bool Key(const std::string& window, const std::string& key);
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
