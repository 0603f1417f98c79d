// A named block of shared memory: on Windows a file mapping "NAME" backed by
// the paging file, on POSIX systems the shared-memory object "/NAME".
#pragma once
#include <cstddef>
#include <string>

class NamedSharedMemory {
public:
  enum class Mode {
    CreateOrOpen,  // the channels: whoever comes first creates
    OpenExisting,  // a block another program owns: never created here
    CreateNew,     // the owner: fails when the name exists already
  };

  // POSIX: creates (mode 0600) or opens "/name" and maps `size` bytes shared;
  // a new object (size 0) is sized to `size`. Never unlinks.
  // Windows: creates or opens the mapping "name" (leading slashes dropped)
  // with the low-integrity label from Vista on; CreateNew admits the current
  // user alone (plus the label). The name lives as long as a handle to it.
  // On both, a block smaller than `size` maps only what exists (Size()).
  NamedSharedMemory(const std::string& name, std::size_t size,
                    Mode mode = Mode::CreateOrOpen);
  ~NamedSharedMemory();
  NamedSharedMemory(const NamedSharedMemory&) = delete;
  NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

  bool IsValid() const { return m_data != nullptr; }
  void* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

  // The object's file (under /dev/shm), for taking a file lock on it.
  // Windows has no such file: the empty text.
  static std::string FilePath(const std::string& name);
  // For hosts and tests: removes the name; returns false when it did not exist.
  // Windows removes a name with its last handle: always false there.
  static bool Unlink(const std::string& name);

private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
  void* m_mapping = nullptr;  // Windows: the mapping's handle, kept while mapped
};
