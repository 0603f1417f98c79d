#include "os/processes/TerminationSignal.h"

#include <windows.h>

#include <atomic>

// Windows has no signals. A console program is asked to end by Ctrl+C,
// Ctrl+Break or its console closing (and at log-off or shutdown); the
// console control handler stands in for the signal handler. A GUI program
// is asked by a WM_CLOSE to its window, which the toolkit handles.

namespace {

std::atomic<bool> g_requested{false};
std::atomic<int> g_count{0};

// How long a closing console waits for the program to tidy up: the system
// ends the process when the handler returns, and at the latest after 5 s.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_requested = true;
      ++g_count;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_requested = true;
      ++g_count;
      ::Sleep(kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallOnce() {
  static const bool installed = ::SetConsoleCtrlHandler(&OnControl, TRUE) != 0;
  (void)installed;
}

}  // namespace

void CatchTerminationSignals() { InstallOnce(); }

void CatchTerminateSignal() { InstallOnce(); }

bool TerminationRequested() { return g_requested.load(); }

int TerminationSignalCount() { return g_count.load(); }
