#include "os/processes/BrokerLauncher.h"

#include <windows.h>

#include <shellapi.h>

#include "os/WideText.h"

namespace {
// A console broker never becomes idle for input; the caller goes on to wait
// for its pipe anyway, so this wait is bounded.
constexpr DWORD kInputIdleMs = 10000;
}  // namespace

struct BrokerLauncher::Process {
  HANDLE handle = nullptr;
  ~Process() {
    if (handle) CloseHandle(handle);
  }
};

BrokerLauncher::BrokerLauncher() = default;

BrokerLauncher::~BrokerLauncher() = default;

bool BrokerLauncher::Start(const std::string& program, const std::string& argument) {
  IsRunning();
  const std::wstring file = WideFromUtf8(program);
  const std::wstring parameters = WideFromUtf8(argument);
  if (file.empty()) return false;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Keep the handle, run the call to its end here, no error dialogs, no
  // console of its own.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NO_CONSOLE;
  info.hwnd = GetForegroundWindow();
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || !info.hProcess) return false;
  WaitForInputIdle(info.hProcess, kInputIdleMs);
  auto process = std::make_unique<Process>();
  process->handle = info.hProcess;
  m_process = std::move(process);
  return true;
}

bool BrokerLauncher::IsRunning() {
  return m_process && m_process->handle &&
         WaitForSingleObject(m_process->handle, 0) == WAIT_TIMEOUT;
}

bool BrokerLauncher::Stop(int timeoutMs) {
  if (!IsRunning()) return false;
  TerminateProcess(m_process->handle, 0);
  WaitForSingleObject(m_process->handle, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  return true;
}
