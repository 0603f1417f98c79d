// Bringing the module's window in front of the user's current one. Windows
// lets only the foreground thread hand the foreground on, so the switch
// borrows that thread's input for a moment; elsewhere a raise does it.
#pragma once
#include <wx/toplevel.h>

class ForegroundWindow {
public:
  // The window is shown and not minimised; callers show or restore it first.
  static void Take(wxTopLevelWindow& window);
};
