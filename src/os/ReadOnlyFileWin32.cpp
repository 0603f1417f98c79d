#include "os/ReadOnlyFile.h"

#include <windows.h>

#include <algorithm>

#include "os/DiskFile.h"

namespace {
HANDLE Handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const wxString& path) {
  Close();
  // Others may go on writing, renaming or deleting the file while it is
  // sent, as they may on POSIX systems.
  const HANDLE h = ::CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (m_fd < 0 || offset < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    // The offset travels with each read, so threads sharing the file do
    // not disturb each other.
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
    DWORD read = 0;
    if (!::ReadFile(Handle(m_fd), out + got, want, &read, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (read == 0) break;
    got += read;
  }
  return static_cast<std::int64_t>(got);
}
