// Stand-in for a named file mapping: a POSIX shared-memory object "/NAME".
#pragma once
#include <cstddef>
#include <string>

class NamedSharedMemory {
public:
  // Creates (mode 0600) or opens "/name" and maps `size` bytes shared.
  // A new object (size 0) is sized to `size`. Never unlinks.
  NamedSharedMemory(const std::string& name, std::size_t size);
  ~NamedSharedMemory();
  NamedSharedMemory(const NamedSharedMemory&) = delete;
  NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

  bool IsValid() const { return m_data != nullptr; }
  void* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

  // For hosts and tests: removes the name; returns false when it did not exist.
  static bool Unlink(const std::string& name);

private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
};
