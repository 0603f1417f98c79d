#include "os/files/DiskFile.h"

#include <windows.h>

#include <algorithm>

namespace {

// The offset travels with each call; one call moves at most 1 GiB.
OVERLAPPED At(std::int64_t offset, std::size_t done) {
  const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  return where;
}

DWORD Part(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }

}  // namespace

std::intptr_t DiskFile::KeepRegular(std::intptr_t fd) {
  if (fd < 0) return -1;
  const HANDLE h = reinterpret_cast<HANDLE>(fd);
  // A pipe or a device (CON, NUL, COM1) is no disk file. A folder does not
  // open without backup semantics.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(h);
    return -1;
  }
  return fd;
}

std::int64_t DiskFile::Length(std::intptr_t fd) {
  LARGE_INTEGER size{};
  if (fd < 0 || !::GetFileSizeEx(reinterpret_cast<HANDLE>(fd), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

std::int64_t DiskFile::ReadAt(std::intptr_t fd, std::int64_t offset, void* buffer, std::size_t n) {
  if (fd < 0 || offset < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    OVERLAPPED where = At(offset, got);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(fd), out + got, Part(n - got), &read, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (read == 0) break;
    got += read;
  }
  return static_cast<std::int64_t>(got);
}

bool DiskFile::WriteAt(std::intptr_t fd, std::int64_t offset, const void* data, std::size_t n) {
  if (fd < 0 || offset < 0) return false;
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED where = At(offset, done);
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(fd), in + done, Part(n - done), &written, &where) || written == 0)
      return false;
    done += written;
  }
  return true;
}
