// A named auto-reset event: on Windows the event "NAME" itself, on POSIX
// systems the named semaphore "/NAME" standing in for it.
#pragma once
#include <string>

class NamedEvent {
public:
  // POSIX: creates "/name" with O_EXCL (mode 0600, value 0), or opens the
  // existing semaphore only when its file is the user's own with mode 0600
  // (looked at without following a link). Windows: creates
  // or opens the auto-reset event "name" (not signalled; leading slashes
  // dropped) with the low-integrity label from Vista on.
  explicit NamedEvent(const std::string& name);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  bool IsValid() const;
  // The semaphore exists but is not the user's private one: not opened.
  bool IsRefused() const { return m_refused; }
  // Why it is not valid, for the host's or the user's eyes.
  const std::string& Error() const { return m_error; }
  // At most one signal is pending: POSIX posts only while the value is 0.
  void Signal();
  // Waits for and consumes a signal; false on time-out (timeoutMs < 0: no limit).
  bool Wait(int timeoutMs = -1);

  // Removes the name (POSIX); returns false when it did not exist or
  // belongs to another user. Windows
  // removes a name with its last handle: always false there.
  static bool Unlink(const std::string& name);

private:
  void* m_sem;  // sem_t* or the event's HANDLE, opaque so no system header leaks out
  bool m_refused = false;
  std::string m_error;
};
