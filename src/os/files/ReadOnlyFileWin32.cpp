#include "os/files/ReadOnlyFile.h"

#include <windows.h>

#include "os/files/DiskFile.h"
#include "os/files/SystemPath.h"

namespace {
HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const wxString& path) {
  Close();
  // Others may go on writing, renaming or deleting the file while it is
  // sent, as they may on POSIX systems.
  const HANDLE h = ::CreateFileW(SystemPath::Of(path).wc_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  m_fd = DiskFile::KeepRegular(reinterpret_cast<std::intptr_t>(h));
  return m_fd >= 0;
}

void ReadOnlyFile::Close() {
  if (m_fd < 0) return;
  ::CloseHandle(Handle(m_fd));
  m_fd = -1;
}

std::int64_t ReadOnlyFile::Length() const { return DiskFile::Length(m_fd); }

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::size_t n) const {
  return DiskFile::ReadAt(m_fd, offset, buffer, n);
}
