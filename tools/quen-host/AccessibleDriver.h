// Reaches the module's controls by their visible texts, the way assistive
// tools do: push buttons, check boxes, radio buttons and labels of every
// window of one process. The build takes one of two ways:
// - Linux (AccessibleDriverAtspi.cpp): AT-SPI. Needs a D-Bus session with
//   the accessibility bus (tools/quen-host/a11y-session.sh) and a module
//   started with GTK_A11Y=atspi and without NO_AT_BRIDGE.
// - Windows (AccessibleDriverWin32.cpp): the toolkit's controls are windows
//   of the system, read and clicked through os/desktop/ForeignWindows.
#pragma once
#include <cstdint>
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
    bool placed = false;  // it can be pressed: x, y known, or its window
    int x = 0, y = 0;     // its middle, in screen pixels (AT-SPI)
    std::uintptr_t handle = 0;  // its own window (Windows)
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
  // On Windows the names are read without their "&" mnemonic marks.
  bool Look(int pid, const std::string& titlePrefix, Kind kind, const std::string& text, Found* found);

  // Presses (or ticks) a control that Look found, as a user would: with the
  // pointer at its x, y (AT-SPI), or by making the button click itself
  // (Windows). Never through the toolkit's accessible "click" action: that
  // runs the button's handler inside its answer to us, and a modal dialog
  // opened there would hold the module's accessibility connection until it
  // closes. False with Error() set.
  bool Press(const Found& found);

  // `text` without mnemonic marks ("_Quit" -> "Quit", "a__b" -> "a_b";
  // "&Quit" with the mark '&').
  static std::string WithoutMnemonic(const std::string& text, char mark = '_');
  // Whether a control's name is the wanted label (see Look).
  static bool NameMatches(Kind kind, const std::string& name, const std::string& wanted);

  const std::string& Error() const { return m_error; }

private:
  std::string m_error;
  bool m_connected = false;
};
