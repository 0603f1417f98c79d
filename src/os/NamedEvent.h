// Stand-in for a named auto-reset event: a POSIX named semaphore "/NAME".
#pragma once
#include <string>

class NamedEvent {
public:
  // Creates (mode 0600, value 0) or opens "/name".
  explicit NamedEvent(const std::string& name);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  bool IsValid() const;
  // Posts only while the value is 0, so at most one signal is pending.
  void Signal();
  // Waits for and consumes a signal; false on time-out (timeoutMs < 0: no limit).
  bool Wait(int timeoutMs = -1);

  static bool Unlink(const std::string& name);

private:
  void* m_sem;  // sem_t*, kept opaque so no POSIX header leaks out of src/os
};
