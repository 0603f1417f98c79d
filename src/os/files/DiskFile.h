// What ReadOnlyFile and WritableFile share about a file they have opened:
// only a regular file on disk is kept (a FIFO or a device would block,
// never end or swallow the bytes); its length is asked of the open file
// itself, and every read and write names its offset, so threads sharing
// the file do not disturb each other.
#pragma once
#include <cstddef>
#include <cstdint>

class DiskFile {
public:
  // `fd` (POSIX: a descriptor opened with O_NONBLOCK, which is cleared;
  // Windows: a HANDLE) when it is a regular file; otherwise it is closed
  // and the result is -1.
  static std::intptr_t KeepRegular(std::intptr_t fd);
  // The length on disk now; -1 when it cannot be had.
  static std::int64_t Length(std::intptr_t fd);
  // Up to n bytes from offset, fewer only where the file ends: the count,
  // or -1 on a read error.
  static std::int64_t ReadAt(std::intptr_t fd, std::int64_t offset, void* buffer, std::size_t n);
  // All n bytes at offset, or false.
  static bool WriteAt(std::intptr_t fd, std::int64_t offset, const void* data, std::size_t n);
};
