// The Windows way: the toolkit's buttons, check boxes and labels are windows
// of the system with their texts, found and clicked through os/desktop/ForeignWindows.
#include "AccessibleDriver.h"

#include "os/desktop/ForeignWindows.h"

namespace {

ForeignWindows::Kind KindOf(AccessibleDriver::Kind kind) {
  switch (kind) {
    case AccessibleDriver::Kind::PushButton: return ForeignWindows::Kind::PushButton;
    case AccessibleDriver::Kind::CheckBox: return ForeignWindows::Kind::CheckBox;
    case AccessibleDriver::Kind::RadioButton: return ForeignWindows::Kind::RadioButton;
    case AccessibleDriver::Kind::Label: return ForeignWindows::Kind::Label;
  }
  return ForeignWindows::Kind::Other;
}

}  // namespace

AccessibleDriver::AccessibleDriver() = default;

AccessibleDriver::~AccessibleDriver() = default;

bool AccessibleDriver::Connect() {
  if (ForeignWindows::Supported()) return true;
  m_error = "the controls of other programs cannot be reached here";
  return false;
}

bool AccessibleDriver::Look(int pid, const std::string& titlePrefix, Kind kind, const std::string& text,
                            Found* found) {
  m_error.clear();
  if (!Connect()) return false;
  for (const auto& window : ForeignWindows::TopLevel(pid)) {
    if (window.title.compare(0, titlePrefix.size(), titlePrefix) != 0) continue;
    for (const auto& control : ForeignWindows::Controls(window.handle)) {
      if (!control.visible || control.kind != KindOf(kind)) continue;
      // What the user reads: "&Quit" shows as "Quit", with Q underlined.
      const std::string shown = WithoutMnemonic(control.text, '&');
      if (!NameMatches(kind, shown, text)) continue;
      found->name = shown;
      found->window = window.title;
      found->enabled = control.enabled;
      found->checked = control.checked;
      found->placed = true;
      found->handle = control.handle;
      return true;
    }
  }
  return false;
}

bool AccessibleDriver::Press(const Found& found) {
  m_error.clear();
  if (ForeignWindows::Click(found.handle)) return true;
  m_error = "cannot click \"" + found.name + "\": its window has gone";
  return false;
}
