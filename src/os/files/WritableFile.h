// A file written at explicit offsets (it keeps no position of its own): the
// file-service broker's writes on the module's behalf. Only a file on disk
// opens. A device, a FIFO or a folder in its place would swallow the bytes,
// block or fail later, and a name the system reads as a device or a stream
// would write somewhere else than the file the caller names: each is refused
// before a byte is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class WritableFile {
public:
  enum class Mode {
    CreateOrOpen,  // made when missing; an existing file keeps its bytes
    OpenExisting,
  };

  WritableFile() = default;
  ~WritableFile();
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;

  // `path` in UTF-8. False when it is not a plain path (NamesPlainPath),
  // names something that is not a regular file, is missing in OpenExisting
  // mode, or cannot be opened for writing.
  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return m_fd >= 0; }
  // False when the system reported an error on closing.
  bool Close();
  // The length on disk now; -1 when the file is not open.
  std::int64_t Length() const;
  // Cuts or extends the file to `length` bytes.
  bool Truncate(std::int64_t length);
  // All n bytes at `offset`, or false.
  bool WriteAt(std::int64_t offset, const void* data, std::size_t n);

  // Whether the system reads the UTF-8 `path` as a file or folder of its
  // own name. Windows: a drive ("C:\") or share ("\\server\share\") path
  // whose elements are all portable names (PortableFileName), "." and ".."
  // aside; no device ("\\.\"), no raw ("\\?\") path. POSIX: every path (a
  // device there is a file that exists and is not regular).
  static bool NamesPlainPath(const std::string& path);

private:
  // POSIX: the descriptor. Windows: the file's HANDLE (never negative).
  std::intptr_t m_fd = -1;
};
