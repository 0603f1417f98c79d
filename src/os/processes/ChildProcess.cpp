// What a child process is on every system: the environment changes asked
// for, the running test and the run to the end; the systems' own parts are
// in ChildProcessPosix.cpp and ChildProcessWin32.cpp.
#include "os/processes/ChildProcess.h"

#include <algorithm>

void ChildProcess::SetEnv(const std::string& name, const std::string& value) {
  m_setEnv[name] = value;
  m_unsetEnv.erase(std::remove(m_unsetEnv.begin(), m_unsetEnv.end(), name), m_unsetEnv.end());
}

void ChildProcess::UnsetEnv(const std::string& name) {
  m_setEnv.erase(name);
  m_unsetEnv.push_back(name);
}

bool ChildProcess::IsRunning() {
  if (m_pid <= 0) return false;
  if (m_ended) return false;
  Drain(0);
  return !Reap(false);
}

bool ChildProcess::Run(ChildProcess& child, const std::string& program,
                       const std::vector<std::string>& args, int timeoutMs) {
  child.SetOutput(Output::Capture, Output::Capture);
  if (!child.Start(program, args)) return false;
  if (child.Wait(timeoutMs)) return true;
  child.Kill();
  child.Wait(-1);
  return false;
}

