#include "os/HostCloseRequest.h"

#include <atomic>

#include <windows.h>
#include <commctrl.h>

namespace {
constexpr UINT_PTR kSubclassId = 1;
// The command part of WM_SYSCOMMAND's wParam; the low bits are the system's.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

std::atomic<int> g_count{0};
// Nonzero while the system menu's close runs: its WM_CLOSE is the user's.
int g_userClosing = 0;

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & kSystemCommandMask) == SC_CLOSE) {
        ++g_userClosing;
        const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
        --g_userClosing;
        return result;
      }
      break;
    case WM_CLOSE:
      if (g_userClosing == 0) {
        ++g_count;
        return 0;
      }
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, WatchProc, id);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}
}  // namespace

void HostCloseRequest::Watch(wxTopLevelWindow& window) {
  const HWND handle = static_cast<HWND>(window.GetHWND());
  if (handle) ::SetWindowSubclass(handle, WatchProc, kSubclassId, 0);
}

int HostCloseRequest::Count() { return g_count.load(); }
