// A close of the module's window asked by another program. A Windows host
// ends the module by sending WM_CLOSE to its window, which must end it the
// way SIGTERM does elsewhere, not ask the user; the user's own close box
// (and Alt+F4, the task bar's Close) comes as the system menu's close
// first and stays the window's ordinary close. Where hosts send SIGTERM
// (TerminationSignal) nothing is watched and the count stays 0.
#pragma once
#include <wx/toplevel.h>

class HostCloseRequest {
public:
  // From now on a close from outside is counted instead of closing the
  // window; the application acts on it at its next look. GUI thread.
  static void Watch(wxTopLevelWindow& window);
  // How many closes from outside have come so far.
  static int Count();
};
