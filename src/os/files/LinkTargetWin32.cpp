#include "os/files/LinkTarget.h"

#include <windows.h>

#include <vector>

#include "os/files/SystemPath.h"

wxString LinkTarget::Of(const wxString& path) {
  const HANDLE file = CreateFileW(SystemPath::Of(path).wc_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (n == 0 || n >= buffer.size()) return path;
  wxString out(buffer.data(), n);
  // The raw prefix only says the path may be long.
  if (out.StartsWith("\\\\?\\UNC\\")) out = "\\\\" + out.Mid(8);
  else if (out.StartsWith("\\\\?\\")) out = out.Mid(4);
  return out;
}
