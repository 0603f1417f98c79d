// Runs of quen-host take turns: the blocks, semaphores and ports have fixed
// names per user, so two hosts at once would read each other's texts. The
// turn is the single-instance name "quen-host.lock" (a lock file in the
// endpoint folder where the system names such locks by path).
#pragma once
#include <memory>
#include <string>

class wxSingleInstanceChecker;

class HostTurn {
public:
  HostTurn();
  ~HostTurn();
  // Waits up to timeoutMs for the turn; `waiting` runs once when another
  // run holds it. False with Error() on time-out.
  bool Take(int timeoutMs, void (*waiting)() = nullptr);
  bool Held() const { return m_checker != nullptr; }
  const std::string& Error() const { return m_error; }

private:
  std::unique_ptr<wxSingleInstanceChecker> m_checker;
  std::string m_error;
};
