// What ReadOnlyFile and WritableFile share about a file they have just
// opened: only a regular file on disk is kept (a FIFO or a device would
// block, never end or swallow the bytes), and its length is asked of the
// open file itself.
#pragma once
#include <cstdint>

class DiskFile {
public:
  // `fd` (POSIX: a descriptor opened with O_NONBLOCK, which is cleared;
  // Windows: a HANDLE) when it is a regular file; otherwise it is closed
  // and the result is -1.
  static std::intptr_t KeepRegular(std::intptr_t fd);
  // The length on disk now; -1 when it cannot be had.
  static std::int64_t Length(std::intptr_t fd);
};
