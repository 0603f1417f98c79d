#include "os/desktop/FileManager.h"

#include <windows.h>
#include <shellapi.h>

namespace {
// ShellExecuteW's results up to this value are error codes.
constexpr INT_PTR kLastShellExecuteError = 32;
}  // namespace

bool FileManager::ShowFolder(const wxString& folder) {
  // "open" on anything but a folder runs it or its program: Explorer only.
  const DWORD attributes = ::GetFileAttributesW(folder.wc_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"explore", folder.wc_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > kLastShellExecuteError;
}
