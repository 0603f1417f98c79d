// The host's side of a module run on Windows, for the module process test
// and module_host_windows: the blocks and status event made before the
// launch, the module started, its windows found, closes sent to them.
#pragma once
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/ChannelNumbers.h"
#include "hostlink/SharedMemoryChannel.h"
#include "os/processes/ChildProcess.h"
#include "os/files/ExecutablePath.h"
#include "os/shared/NamedEvent.h"

namespace windows_host {

constexpr int kStartLimitMs = 60000;
constexpr int kEndLimitMs = 30000;
constexpr const char* kModuleVersion = "1.0.0.13";

inline std::string ModulePath() { return ExecutableDir() + "\\..\\..\\src\\app\\quenmodule.exe"; }

struct WindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};

inline BOOL CALLBACK CollectVisible(HWND window, LPARAM context) {
  auto* of = reinterpret_cast<WindowsOf*>(context);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (pid == of->pid && ::IsWindowVisible(window)) of->found.push_back(window);
  return TRUE;
}

// The process's visible top-level windows, topmost first.
inline std::vector<HWND> VisibleWindows(int pid) {
  WindowsOf of{static_cast<DWORD>(pid), {}};
  ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&of));
  return of.found;
}

template <class Cond>
bool WaitFor(Cond cond, int limitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The host's side of one product: its blocks and status event exist before
// the launch and outlive the module.
class HostSide {
public:
  explicit HostSide(Product product)
      : m_version(CHANNEL_VERSION, kChannelSize),
        m_status(ChannelStatus(product), kChannelSize),
        m_job(ChannelJob(product), kChannelSize),
        m_port(ChannelPort(product), kPortChannelSize),
        m_jobLength(ChannelJobLength(product), kJobLengthChannelSize),
        m_event("QUENDAL_MUTEX_" + std::to_string(ChannelStatus(product))) {
    m_version.WriteText(kModuleVersion);
    m_status.WriteText("");
    m_port.WriteText("");
  }
  bool Valid() const {
    return m_version.IsValid() && m_status.IsValid() && m_job.IsValid() && m_port.IsValid() &&
           m_jobLength.IsValid() && m_event.IsValid();
  }
  bool WaitForStatus(int limitMs) { return m_event.Wait(limitMs); }
  wxString Status() { return m_status.ReadText(); }
  wxString Port() { return m_port.ReadText(); }

private:
  SharedMemoryChannel m_version, m_status, m_job, m_port, m_jobLength;
  NamedEvent m_event;
};

// Starts the module for the product (product name and language as its
// arguments) and waits until it runs: the status event signalled, the
// status and port read, the main window shown. The main window, or null
// with `problem` set.
inline HWND StartModule(ChildProcess& module, HostSide& host, const std::string& product,
                        const std::string& language, std::string& problem) {
  if (!module.Start(ModulePath(), {product, language})) {
    problem = "cannot start: " + module.ErrorText();
    return nullptr;
  }
  if (!host.WaitForStatus(kStartLimitMs)) {
    problem = "the status event was not signalled";
    return nullptr;
  }
  std::vector<HWND> windows;
  if (!WaitFor([&] { return !(windows = VisibleWindows(module.Pid())).empty(); }, kStartLimitMs)) {
    problem = "no window was shown";
    return nullptr;
  }
  return windows.front();
}

}  // namespace windows_host
