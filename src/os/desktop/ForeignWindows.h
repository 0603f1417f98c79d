// Another process's windows, reached from outside the way a host or an
// assistive tool reaches them: its top-level windows listed with their
// titles, their controls read by their texts, buttons clicked, windows asked
// to close. This works where the toolkit's controls are windows of the
// system itself; where they are not (GTK draws its own), Supported() is
// false, nothing is found and every action fails, and hosts reach the
// controls through the accessibility interface instead.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ForeignWindows {
public:
  using Handle = std::uintptr_t;

  enum class Kind { Other, PushButton, CheckBox, RadioButton, Label };

  struct Window {
    Handle handle = 0;
    std::string title;  // UTF-8
  };

  struct Control {
    Handle handle = 0;
    Kind kind = Kind::Other;
    // UTF-8, as the control holds it: mnemonic marks ("&Quit") included.
    std::string text;
    bool visible = false;  // it and every window above it are shown
    bool enabled = false;  // it and every window above it take input
    bool checked = false;  // check boxes and radio buttons
    bool isDefault = false;  // the push button that Return presses
  };

  static bool Supported();

  // Visible top-level windows of process `pid` (of every process when
  // pid <= 0), the highest in the stacking order first; hidden ones too
  // when asked (a window hidden in the tray).
  static std::vector<Window> TopLevel(int pid, bool hiddenToo = false);
  // Every control below a top-level window, depth first, in the order the
  // system keeps them (their tab order).
  static std::vector<Control> Controls(Handle window);
  // A window's text now (a title, a label); empty when it has gone.
  static std::string Text(Handle window);
  static bool Exists(Handle window);
  // Size of a window's inside in pixels.
  static bool ClientSize(Handle window, int& width, int& height);

  // Makes a button click itself as a user's click would, and waits up to
  // kClickSettleMs for its handler: one that returns at once is done when
  // this returns (so what the script looks at next already shows its
  // effect); one that opens a modal dialog is left running in it.
  static bool Click(Handle control);
  static constexpr int kClickSettleMs = 1000;
  // Presses and releases the left mouse button at x, y inside the window
  // (on the deepest child there); posted, not waited for.
  static bool ClickAt(Handle window, int x, int y);
  // Asks a top-level window to close as its close box does (the system
  // menu's Close): the user's close.
  static bool CloseBox(Handle window);
  // Posts the close message alone, as one program asks another program's
  // window to end: what a Windows host does where a Linux host sends
  // SIGTERM.
  static bool PostClose(Handle window);
};
