// Stand-in for a named presence mutex: an exclusive flock on a lock file.
#pragma once
#include <string>

class FileLock {
public:
  FileLock() = default;
  // Closing the file releases the lock.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path` (created with mode 0600; a symbolic link is refused) and
  // takes the exclusive lock without waiting. True when this object holds it.
  bool TryAcquire(const std::string& path);
  bool IsHeld() const { return m_fd >= 0; }
  void Release();
  // Replaces the file's content (the holder's pid, for people and tools).
  bool WriteText(const std::string& text);

  enum class Probe {
    Missing,  // no lock file: nobody ever held it here
    Free,     // the lock could be taken (and was released at once)
    Held,     // someone else holds it
    Error,    // the file exists but cannot be opened or tested
  };
  // Tries the lock without waiting and releases it at once; never creates.
  static Probe Test(const std::string& path);

private:
  int m_fd = -1;
};
