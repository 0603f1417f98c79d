#include "os/desktop/ForegroundWindow.h"

#include <windows.h>

void ForegroundWindow::Take(wxTopLevelWindow& window) {
  const HWND target = static_cast<HWND>(window.GetHWND());
  if (!target) return;
  const DWORD self = ::GetCurrentThreadId();
  const HWND current = ::GetForegroundWindow();
  const DWORD owner = current ? ::GetWindowThreadProcessId(current, nullptr) : 0;
  // Joined to the foreground thread's input, this thread may take the
  // foreground; the join ends right after the switch.
  const bool attached = owner != 0 && owner != self && ::AttachThreadInput(self, owner, TRUE);
  ::SetForegroundWindow(target);
  if (attached) ::AttachThreadInput(self, owner, FALSE);
}
