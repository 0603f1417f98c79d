// A file opened for reading only and read at explicit offsets (it keeps no
// position of its own), whose bytes a socket of the kit can also send
// straight from the system's file cache (CSimpleSocket::SendFile).
#pragma once
#include <cstddef>
#include <cstdint>

#include <wx/string.h>

class ReadOnlyFile {
public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Only a regular file opens: a FIFO or a device would block or never end.
  bool Open(const wxString& path);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();
  // The length on disk now; -1 when the file is not open.
  std::int64_t Length() const;
  // Up to n bytes from offset, fewer only where the file ends: the count,
  // or -1 on a read error.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t n) const;

private:
  friend class CSimpleSocket;
  // POSIX: the descriptor. Windows: the file's HANDLE (never negative).
  std::intptr_t m_fd = -1;
};
