#include "os/processes/SystemVersion.h"

#include <windows.h>

namespace {

// RtlGetVersion tells the truth; GetVersionExW lies to programs without a
// manifest that names newer systems, but still knows Vista from XP.
bool ReadMajorVersion(DWORD& major) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
      major = info.dwMajorVersion;
      return true;
    }
  }
  OSVERSIONINFOW basic{};
  basic.dwOSVersionInfoSize = sizeof basic;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&basic)) return false;
#pragma GCC diagnostic pop
  major = basic.dwMajorVersion;
  return true;
}

}  // namespace

bool SystemIsVistaOrLater() {
  static const bool answer = [] {
    DWORD major = 0;
    return ReadMajorVersion(major) && major > 5;
  }();
  return answer;
}
