#include "os/files/WritableFile.h"

#include <windows.h>

#include <algorithm>

#include <wx/string.h>

#include "os/files/DiskFile.h"
#include "os/files/PortableFileName.h"
#include "os/files/SystemPath.h"
#include "os/WideText.h"

namespace {

HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool IsSeparator(wxUniChar c) { return c == '\\' || c == '/'; }

// The elements from `start` on, split at either separator.
bool PlainElements(const wxString& path, std::size_t start) {
  wxString element;
  for (std::size_t i = start; i <= path.length(); ++i) {
    if (i < path.length() && !IsSeparator(path[i])) {
      element += path[i];
      continue;
    }
    // Empty, "." and ".." elements name folders the system resolves itself.
    if (!element.empty() && element != "." && element != ".." && !PortableFileName::IsPortable(element))
      return false;
    element.clear();
  }
  return true;
}

}  // namespace

WritableFile::~WritableFile() { Close(); }

bool WritableFile::NamesPlainPath(const std::string& utf8) {
  const wxString path = wxString::FromUTF8(utf8.data(), utf8.size());
  if (path.length() >= 3 && path[1] == ':' && IsSeparator(path[2])) {
    const wxUint32 drive = path[0].GetValue() | 0x20;
    return drive >= 'a' && drive <= 'z' && PlainElements(path, 3);
  }
  if (path.length() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  // A share: its server and share names are plain too, which leaves out
  // the device ("\\.\") and raw ("\\?\") forms.
  std::size_t at = 2;
  for (int i = 0; i < 2; ++i) {
    if (at > path.length()) return false;
    const std::size_t begin = at;
    while (at < path.length() && !IsSeparator(path[at])) ++at;
    if (!PortableFileName::IsPortable(path.Mid(begin, at - begin))) return false;
    ++at;
  }
  return PlainElements(path, std::min(at, path.length()));
}

bool WritableFile::Open(const std::string& path, Mode mode) {
  Close();
  if (!NamesPlainPath(path)) return false;
  // Others may read, rename or delete the file while it is written, as on
  // POSIX systems.
  const HANDLE h = ::CreateFileW(WideFromUtf8(SystemPath::Of(path)).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 mode == Mode::CreateOrOpen ? OPEN_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The names above keep devices out; a pipe or a device reached otherwise
  // is refused here.
  m_fd = DiskFile::KeepRegular(reinterpret_cast<std::intptr_t>(h));
  return m_fd >= 0;
}

bool WritableFile::Close() {
  if (m_fd < 0) return true;
  const BOOL ok = ::CloseHandle(Handle(m_fd));
  m_fd = -1;
  return ok != 0;
}

std::int64_t WritableFile::Length() const { return DiskFile::Length(m_fd); }

bool WritableFile::Truncate(std::int64_t length) {
  if (m_fd < 0 || length < 0) return false;
  // The position matters only here: every write names its own offset.
  LARGE_INTEGER at{};
  at.QuadPart = length;
  return ::SetFilePointerEx(Handle(m_fd), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(Handle(m_fd));
}

bool WritableFile::WriteAt(std::int64_t offset, const void* data, std::size_t n) {
  return DiskFile::WriteAt(m_fd, offset, data, n);
}
