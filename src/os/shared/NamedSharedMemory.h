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

  // POSIX: creates "/name" with O_EXCL (mode 0600), or opens the existing
  // object, never through a link, and only when it is the user's own with
  // mode 0600 (anything else could be read or fed by another user); maps
  // `size` bytes shared; a new object (size 0) is sized to `size`. Never
  // unlinks.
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
  // The object exists but is not the user's private one: not opened.
  bool IsRefused() const { return m_refused; }
  // Why the block is not valid, for the host's or the user's eyes.
  const std::string& Error() const { return m_error; }
  void* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }

  // The object's file (under /dev/shm), for taking a file lock on it.
  // Windows has no such file: the empty text.
  static std::string FilePath(const std::string& name);
  // POSIX: why an object's open file may not be used: another user's, not
  // a plain file, or open to others (any mode but 0600); empty when it is
  // the user's own. `shown` names it in the text. Windows: always empty.
  static std::string ForeignReason(int descriptor, const std::string& shown);
  // POSIX: whether `file` is absent, or a plain file (not a link) of the
  // user's own with mode 0600. Windows: always true (no such file).
  static bool AbsentOrPrivate(const std::string& file);
  // For hosts and tests: removes the name; returns false when it did not
  // exist, or would be refused (POSIX): another user's, or open to others.
  // Windows removes a name with its last handle: always false there.
  static bool Unlink(const std::string& name);

private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
  void* m_mapping = nullptr;  // Windows: the mapping's handle, kept while mapped
  bool m_refused = false;
  std::string m_error;
};
