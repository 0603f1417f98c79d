#include "os/processes/HostCloseRequest.h"

#include <atomic>

#include <windows.h>
#include <commctrl.h>

namespace {
constexpr UINT_PTR kSubclassId = 1;
// The command part of WM_SYSCOMMAND's wParam; the low bits are the system's.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

std::atomic<int> g_count{0};
// Set while the system menu's close hands on: the WM_CLOSE it sends at once
// is the user's. Only that one: the window's close question may run a modal
// loop inside it, and a host's close then must still count.
bool g_nextCloseIsUsers = false;

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & kSystemCommandMask) == SC_CLOSE) {
        g_nextCloseIsUsers = true;
        const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
        g_nextCloseIsUsers = false;
        return result;
      }
      break;
    case WM_CLOSE:
      if (g_nextCloseIsUsers) {
        g_nextCloseIsUsers = false;
        break;
      }
      ++g_count;
      return 0;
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
