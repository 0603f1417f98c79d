// Reaches the module's controls by their visible texts through AT-SPI, the
// way assistive tools do: push buttons, check boxes, radio buttons and
// labels of every window of one process. Needs a D-Bus session with the
// accessibility bus (tools/quen-host/a11y-session.sh) and a module started
// with GTK_A11Y=atspi and without NO_AT_BRIDGE.
#pragma once
#include <string>

class AccessibleDriver {
public:
  enum class Kind { PushButton, CheckBox, RadioButton, Label };

  // What a look found.
  struct Found {
    std::string name;    // as the control shows it
    std::string window;  // title of its window
    bool enabled = false;
    bool checked = false;
    bool placed = false;  // x, y known
    int x = 0, y = 0;     // its middle, in screen pixels
  };

  AccessibleDriver();
  ~AccessibleDriver();
  AccessibleDriver(const AccessibleDriver&) = delete;
  AccessibleDriver& operator=(const AccessibleDriver&) = delete;

  // Connects to the accessibility bus once; false with Error() set.
  bool Connect();

  // One look over the showing windows of process `pid` whose title starts
  // with `titlePrefix` (all when empty) for a showing control of `kind`.
  // Buttons and toggles match `text` exactly once mnemonic underscores are
  // removed from their names (`text` is taken as is, or without mnemonic
  // underscores too); a name may carry a hint after the label, a countdown
  // "Retry(10)" or a written-out mnemonic "Quit(Q)". Labels match when they
  // contain `text`. True when a match was found; false (and Error() empty)
  // when none is there yet.
  //
  // Pressing is left to the caller, with the pointer at Found's x, y: the
  // toolkit's own "click" action runs the button's handler inside its
  // answer to us, and a modal dialog opened there would hold the module's
  // accessibility connection until it closes.
  bool Look(int pid, const std::string& titlePrefix, Kind kind, const std::string& text, Found* found);

  // `text` without mnemonic underscores ("_Quit" -> "Quit", "a__b" -> "a_b").
  static std::string WithoutMnemonic(const std::string& text);
  // Whether a control's name is the wanted label (see Look).
  static bool NameMatches(Kind kind, const std::string& name, const std::string& wanted);

  const std::string& Error() const { return m_error; }

private:
  std::string m_error;
  bool m_connected = false;
};
