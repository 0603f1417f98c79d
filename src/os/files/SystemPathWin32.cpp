#include "os/files/SystemPath.h"

#include <windows.h>

#include <vector>

namespace {

bool IsSeparator(wxUniChar c) { return c == '\\' || c == '/'; }

// The elements after `start`, joined by "\" with "." and ".." resolved
// (".." at the top stays at the top, as the system's own resolution does).
wxString Resolved(const wxString& path, std::size_t start) {
  std::vector<wxString> kept;
  wxString element;
  for (std::size_t i = start; i <= path.length(); ++i) {
    if (i < path.length() && !IsSeparator(path[i])) {
      element += path[i];
      continue;
    }
    if (element == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!element.empty() && element != ".") {
      kept.push_back(element);
    }
    element.clear();
  }
  wxString out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  return out;
}

DWORD Attributes(const wxString& path) { return ::GetFileAttributesW(SystemPath::Of(path).wc_str()); }

}  // namespace

wxString SystemPath::Of(const wxString& path) {
  if (path.length() >= 3 && path[1] == ':' && IsSeparator(path[2])) {
    const wxUint32 drive = path[0].GetValue() | 0x20;
    if (drive < 'a' || drive > 'z') return path;
    return "\\\\?\\" + path.Left(2) + "\\" + Resolved(path, 3);
  }
  if (path.length() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return path;
  // "\\?\", "\\.\" and "//?/" are raw or device paths already.
  if ((path[2] == '?' || path[2] == '.') && (path.length() == 3 || IsSeparator(path[3]))) return path;
  // The server and the share are the root: ".." never climbs above them.
  std::size_t at = 2;
  while (at < path.length() && !IsSeparator(path[at])) ++at;
  const wxString server = path.Mid(2, at - 2);
  const std::size_t shareStart = at + 1;
  at = shareStart;
  while (at < path.length() && !IsSeparator(path[at])) ++at;
  if (server.empty() || shareStart >= path.length() || at == shareStart) return path;
  wxString out = "\\\\?\\UNC\\" + server + "\\" + path.Mid(shareStart, at - shareStart);
  const wxString rest = Resolved(path, at);
  if (!rest.empty()) out += "\\" + rest;
  return out;
}

std::string SystemPath::Of(const std::string& path) {
  const wxString system = Of(wxString::FromUTF8(path.data(), path.size()));
  const wxCharBuffer utf8 = system.ToUTF8();
  return std::string(utf8.data(), utf8.length());
}

bool SystemPath::IsFile(const wxString& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SystemPath::IsFolder(const wxString& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SystemPath::MakeFolder(const wxString& path) {
  ::CreateDirectoryW(Of(path).wc_str(), nullptr);
  return IsFolder(path);
}

bool SystemPath::FileFacts(const wxString& path, std::int64_t& size, wxDateTime& modified) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(Of(path).wc_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // FILETIME counts 100 ns steps since 1601; the toolkit's time, ms since 1970.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
  if (ticks < kTicksFrom1601To1970) return false;
  modified = wxDateTime(wxLongLong(static_cast<wxInt64>((ticks - kTicksFrom1601To1970) / 10000)));
  return true;
}
