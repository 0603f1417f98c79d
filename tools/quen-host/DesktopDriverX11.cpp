#include "DesktopDriver.h"

#include <chrono>
#include <set>
#include <thread>
#include <sstream>
#include <vector>

#include "os/processes/ChildProcess.h"

namespace {

constexpr int kToolLimitMs = 10000;

std::string FirstLine(const std::string& text) {
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

bool DesktopDriver::Run(const std::string& program, const std::vector<std::string>& args,
                        std::string* out, int timeoutMs) {
  ChildProcess child;
  if (!ChildProcess::Run(child, program, args, timeoutMs)) {
    m_error = child.ErrorText().empty() ? program + " did not finish in time" : child.ErrorText();
    return false;
  }
  if (!child.Exited() || child.ExitStatus() != 0) {
    m_error = program + " failed (" + child.StatusText() + "): " + FirstLine(child.StdErr());
    return false;
  }
  if (out) *out = child.StdOut();
  return true;
}

std::string DesktopDriver::FindWindow(const std::string& titleRegex, int pid, int timeoutMs) {
  std::vector<std::string> args = {"search", "--onlyvisible"};
  if (pid > 0) {
    args.insert(args.end(), {"--all", "--pid", std::to_string(pid)});
  }
  args.insert(args.end(), {"--name", titleRegex});
  // Polled rather than "search --sync": xdotool dies of BadWindow when a
  // window vanishes while it walks the tree, which happens at start-up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string out;
    if (Run("xdotool", args, &out, kToolLimitMs) && !FirstLine(out).empty()) return FirstLine(out);
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_error = "no visible window titled /" + titleRegex + "/";
  return "";
}

std::string DesktopDriver::WindowTitle(const std::string& window) {
  std::string out;
  if (!Run("xdotool", {"getwindowname", window}, &out, kToolLimitMs)) return "";
  return FirstLine(out);
}

bool DesktopDriver::WindowSize(const std::string& window, int& width, int& height) {
  std::string out;
  if (!Run("xdotool", {"getwindowgeometry", "--shell", window}, &out, kToolLimitMs)) return false;
  width = height = -1;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
  }
  return width > 0 && height > 0;
}

bool DesktopDriver::Key(const std::string& window, const std::string& key) {
  // GTK drops keys sent to a window that lacks the input focus; without a
  // window manager nobody gives it the focus but us.
  if (!Run("xdotool", {"windowfocus", window}, nullptr, kToolLimitMs)) return false;
  return Run("xdotool", {"key", "--window", window, key}, nullptr, kToolLimitMs);
}

bool DesktopDriver::Click(const std::string& window, int x, int y) {
  if (x < 0 || y < 0) {
    int w = 0, h = 0;
    if (!WindowSize(window, w, h)) return false;
    if (x < 0) x += w;
    if (y < 0) y += h;
  }
  return Run("xdotool",
             {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"},
             nullptr, kToolLimitMs);
}

bool DesktopDriver::CloseWindow(const std::string& window) { return Click(window, -45, -27); }

bool DesktopDriver::EndModule(ChildProcess& module, const std::string&) {
  if (module.Terminate()) return true;
  m_error = "cannot signal the module";
  return false;
}

bool DesktopDriver::ClickAt(int x, int y) {
  // No --sync: it waits for the pointer to move, forever when it already
  // rests there (the same button pressed twice in a row). The X server
  // takes the move before the click anyway.
  return Run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}, nullptr,
             kToolLimitMs);
}

std::string DesktopDriver::TopWindow() {
  std::string visible, tree;
  if (!Run("xdotool", {"search", "--onlyvisible", "--name", "."}, &visible, kToolLimitMs)) return "";
  if (!Run("xwininfo", {"-root", "-children"}, &tree, kToolLimitMs)) return "";
  std::set<unsigned long> shown;
  std::istringstream v(visible);
  for (std::string line; std::getline(v, line);)
    if (!line.empty()) shown.insert(std::stoul(line));
  // xwininfo lists the root's children top-most first.
  std::string top;
  std::istringstream t(tree);
  for (std::string line; std::getline(t, line);) {
    const auto at = line.find("0x");
    if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    const unsigned long id = std::stoul(line.substr(at), nullptr, 16);
    if (shown.count(id)) {
      top = std::to_string(id);
      break;
    }
  }
  if (top.empty()) m_error = "no visible window";
  return top;
}

bool DesktopDriver::Screenshot(const std::string& window, const std::string& file) {
  // /usr/local/bin/convert is not ImageMagick on these machines; import is.
  return Run("import", {"-window", window, file}, nullptr, kToolLimitMs);
}
