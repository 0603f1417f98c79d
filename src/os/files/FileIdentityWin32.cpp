#include "os/files/FileIdentity.h"

#include <windows.h>

#include <vector>

#include "os/files/SystemPath.h"

wxString FileIdentity::CanonicalPath(const wxString& path) {
  if (path.empty()) return path;
  // The system's own resolution: the current folder or drive, "/" made "\",
  // "." and ".." resolved, a trailing "\" kept only at a root.
  const std::wstring wide = path.ToStdWstring();
  DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full;
  if (need > 0) {
    std::vector<wchar_t> buffer(need + 1);
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need + 1, buffer.data(), nullptr);
    if (got > 0 && got <= need) full.assign(buffer.data(), got);
  }
  if (full.empty()) full = wide;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  // NTFS and FAT compare names in upper case by a table of their own; the
  // system's upper case is that table for every name a user types.
  if (!full.empty()) ::CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
  return wxString(full);
}

bool FileIdentity::Of(const wxString& path, FileIdentity& identity) {
  if (path.empty()) return false;
  // No access asked: the query needs none, and a folder opens only with
  // backup semantics.
  const HANDLE file = ::CreateFileW(SystemPath::Of(path).wc_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!ok) return false;
  identity.m_volume = info.dwVolumeSerialNumber;
  identity.m_file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
