// The Windows way: window handles from os/desktop/ForeignWindows, written as
// decimal ids. Keys are pressed on the controls they stand for, the way the
// system's dialog handling would press them.
#include "DesktopDriver.h"

#include <cctype>
#include <chrono>
#include <regex>
#include <thread>

#include "os/processes/ChildProcess.h"
#include "os/desktop/ForeignWindows.h"

namespace {

using Handle = ForeignWindows::Handle;

std::string IdOf(Handle h) { return std::to_string(h); }

Handle HandleOf(const std::string& id) {
  try {
    return static_cast<Handle>(std::stoull(id));
  } catch (...) {
    return 0;
  }
}

// The letter a label's "&" marks, lower case; 0 when it has none.
char MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

bool Pressable(ForeignWindows::Kind kind) {
  return kind == ForeignWindows::Kind::PushButton || kind == ForeignWindows::Kind::CheckBox ||
         kind == ForeignWindows::Kind::RadioButton;
}

}  // namespace

std::string DesktopDriver::FindWindow(const std::string& titleRegex, int pid, int timeoutMs) {
  // xdotool matches titles without regard to case; so do we.
  std::regex want;
  try {
    want = std::regex(titleRegex, std::regex::ECMAScript | std::regex::icase);
  } catch (const std::regex_error&) {
    m_error = "not a regular expression: " + titleRegex;
    return "";
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const auto& w : ForeignWindows::TopLevel(pid))
      if (std::regex_search(w.title, want)) return IdOf(w.handle);
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  m_error = "no visible window titled /" + titleRegex + "/";
  return "";
}

std::string DesktopDriver::WindowTitle(const std::string& window) { return ForeignWindows::Text(HandleOf(window)); }

bool DesktopDriver::WindowSize(const std::string& window, int& width, int& height) {
  if (ForeignWindows::ClientSize(HandleOf(window), width, height) && width > 0 && height > 0) return true;
  m_error = "window " + window + " has no size";
  return false;
}

bool DesktopDriver::Key(const std::string& window, const std::string& key) {
  const Handle h = HandleOf(window);
  if (!ForeignWindows::Exists(h)) {
    m_error = "window " + window + " has gone";
    return false;
  }
  // Escape in a dialog is its Cancel, which is what a close request asks.
  if (key == "Escape") return CloseWindow(window);
  const bool enter = key == "Return";
  const bool alt = key.size() == 5 && (key.compare(0, 4, "alt+") == 0 || key.compare(0, 4, "Alt+") == 0);
  if (!enter && !alt) {
    m_error = "key \"" + key + "\" cannot be pressed here (Return, Escape or alt+LETTER)";
    return false;
  }
  const char letter = alt ? static_cast<char>(std::tolower(static_cast<unsigned char>(key[4]))) : 0;
  for (const auto& c : ForeignWindows::Controls(h)) {
    if (!c.visible || !c.enabled || !Pressable(c.kind)) continue;
    if (enter ? c.isDefault : MnemonicOf(c.text) == letter) {
      if (ForeignWindows::Click(c.handle)) return true;
      break;
    }
  }
  m_error = enter ? "window " + window + " has no default button to take Return"
                  : "no control of window " + window + " answers " + key;
  return false;
}

bool DesktopDriver::CloseWindow(const std::string& window) {
  if (ForeignWindows::CloseBox(HandleOf(window))) return true;
  m_error = "cannot ask window " + window + " to close";
  return false;
}

bool DesktopDriver::EndModule(ChildProcess& module, const std::string& mainTitleRegex) {
  std::regex want;
  try {
    want = std::regex(mainTitleRegex, std::regex::ECMAScript | std::regex::icase);
  } catch (const std::regex_error&) {
    m_error = "not a regular expression: " + mainTitleRegex;
    return false;
  }
  for (const auto& w : ForeignWindows::TopLevel(module.Pid(), true))
    if (std::regex_search(w.title, want)) {
      if (ForeignWindows::PostClose(w.handle)) return true;
      break;
    }
  m_error = "the module has no window titled /" + mainTitleRegex + "/ to close";
  return false;
}

bool DesktopDriver::Click(const std::string& window, int x, int y) {
  if (x < 0 || y < 0) {
    int w = 0, h = 0;
    if (!WindowSize(window, w, h)) return false;
    if (x < 0) x += w;
    if (y < 0) y += h;
  }
  if (ForeignWindows::ClickAt(HandleOf(window), x, y)) return true;
  m_error = "cannot click in window " + window;
  return false;
}

bool DesktopDriver::ClickAt(int, int) {
  m_error = "clicks at screen places are not made here; click inside a window";
  return false;
}

std::string DesktopDriver::TopWindow() {
  const auto windows = ForeignWindows::TopLevel(0);
  if (windows.empty()) {
    m_error = "no visible window";
    return "";
  }
  return IdOf(windows.front().handle);
}

bool DesktopDriver::Screenshot(const std::string&, const std::string&) {
  m_error = "screenshots are taken on the X side here (import -window root FILE)";
  return false;
}
