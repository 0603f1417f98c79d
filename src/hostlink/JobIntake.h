// The module's side of one job exchange, in steps: each step looks at the
// job block once and never waits, so the window's event loop runs between
// steps however slow (or silent) the host is.
#pragma once
#include <chrono>
#include <string>
#include <wx/string.h>

class SharedMemoryChannel;

class JobIntake {
public:
  using Clock = std::chrono::steady_clock;

  // A host silent for idleLimitMs between chunks is given up on.
  JobIntake(SharedMemoryChannel& lengthChannel, SharedMemoryChannel& jobChannel, int idleLimitMs);

  // Starts an exchange: reads the announced length.
  void Begin(Clock::time_point now);
  bool IsRunning() const { return m_running; }
  // One look at the job block: a chunk that reads the same on two looks in
  // a row is taken and answered with "Complete". True once the exchange is
  // over (every announced unit, or the host silent too long); the block
  // then reads empty and Text() holds what arrived.
  bool Step(Clock::time_point now);
  wxString Text() const;

private:
  SharedMemoryChannel& m_length;
  SharedMemoryChannel& m_job;
  std::chrono::milliseconds m_idleLimit;
  bool m_running = false;
  long long m_expected = 0;
  std::u16string m_result;
  // The chunk seen at the last look: the host copies without a lock, so a
  // chunk is taken only once two looks agree, never one caught half-way.
  std::u16string m_seen;
  Clock::time_point m_deadline;
};
