#include "os/DiskFile.h"

#include <windows.h>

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
