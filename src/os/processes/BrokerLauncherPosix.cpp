#include "os/processes/BrokerLauncher.h"

#include "os/processes/ChildProcess.h"

struct BrokerLauncher::Process {
  ChildProcess child;
};

BrokerLauncher::BrokerLauncher() = default;

BrokerLauncher::~BrokerLauncher() = default;

bool BrokerLauncher::Start(const std::string& program, const std::string& argument) {
  // A broker started earlier that has ended is reaped here; one still
  // running is left alone.
  IsRunning();
  auto process = std::make_unique<Process>();
  ChildProcess& child = process->child;
  child.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Inherit);
  child.SetOwnProcessGroup(true);
  child.SetCloseOtherFiles(true);
  child.SetLeaveRunning(true);
  if (!child.Start(program, {argument})) return false;
  m_process = std::move(process);
  return true;
}

bool BrokerLauncher::IsRunning() { return m_process && m_process->child.IsRunning(); }

bool BrokerLauncher::Stop(int timeoutMs) {
  if (!IsRunning()) return false;
  ChildProcess& child = m_process->child;
  child.Terminate();
  if (child.Wait(timeoutMs)) return true;
  child.Kill();
  child.Wait(-1);
  return true;
}
