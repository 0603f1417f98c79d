// Starts the file-service broker the way this system starts it, and keeps
// hold of the started process for tests and tools.
// Windows: ShellExecuteExW with the verb "runas" (the user may be asked to
// allow it), hidden, then WaitForInputIdle. POSIX: an ordinary child in its
// own process group, with only stdin, stdout and stderr of our open files
// and its stdout discarded.
#pragma once
#include <memory>
#include <string>

class BrokerLauncher {
public:
  BrokerLauncher();
  // Leaves a started broker running: it is a service, not our worker.
  ~BrokerLauncher();
  BrokerLauncher(const BrokerLauncher&) = delete;
  BrokerLauncher& operator=(const BrokerLauncher&) = delete;

  // Starts `program` (BrokerNames::Program()) with its one `argument`.
  // False when it cannot start (missing, or the user refused it).
  bool Start(const std::string& program, const std::string& argument);
  // Whether the last started broker still runs; one that ended is reaped.
  bool IsRunning();
  // For tests and tools: ends the started broker (POSIX: SIGTERM, then
  // SIGKILL after timeoutMs; Windows: the process is ended at once, and its
  // pipe, mutex and block go with it). False when none runs.
  bool Stop(int timeoutMs);

  struct Process;

private:
  std::unique_ptr<Process> m_process;
};
