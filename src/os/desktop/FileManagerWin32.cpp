#include "os/desktop/FileManager.h"

#include <windows.h>
#include <shellapi.h>

namespace {
// ShellExecuteW's results up to this value are error codes.
constexpr INT_PTR kLastShellExecuteError = 32;
}  // namespace

bool FileManager::ShowFolder(const wxString& folder) {
  // The shell's "open" on a folder opens it in Explorer.
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", folder.wc_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > kLastShellExecuteError;
}
