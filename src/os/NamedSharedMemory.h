// Stand-in for a named file mapping: a POSIX shared-memory object "/NAME".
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

  // Creates (mode 0600) or opens "/name" and maps `size` bytes shared.
  // A new object (size 0) is sized to `size`. Never unlinks.
  NamedSharedMemory(const std::string& name, std::size_t size,
                    Mode mode = Mode::CreateOrOpen);
  ~NamedSharedMemory();
  NamedSharedMemory(const NamedSharedMemory&) = delete;
  NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

  bool IsValid() const { return m_data != nullptr; }
  void* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

  // The object's file (under /dev/shm), for taking a file lock on it.
  static std::string FilePath(const std::string& name);
  // For hosts and tests: removes the name; returns false when it did not exist.
  static bool Unlink(const std::string& name);

private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
};
