// The real quenmodule.exe started as a Windows host starts it: blocks and
// status event made first, "Running" and the port read back, then ended by
// a close sent to its window, as a host ends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/ChannelNumbers.h"
#include "hostlink/SharedMemoryChannel.h"
#include "os/ChildProcess.h"
#include "os/ExecutablePath.h"
#include "os/NamedEvent.h"

namespace {

constexpr int kStartLimitMs = 60000;
constexpr int kEndLimitMs = 30000;
constexpr const char* kModuleVersion = "1.0.0.13";

std::string ModulePath() { return ExecutableDir() + "\\..\\..\\src\\app\\quenmodule.exe"; }

struct WindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM context) {
  auto* of = reinterpret_cast<WindowsOf*>(context);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (pid == of->pid && ::IsWindowVisible(window)) of->found.push_back(window);
  return TRUE;
}

// The process's visible top-level windows, topmost first.
std::vector<HWND> VisibleWindows(int pid) {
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

// Starts the module for the product and waits until it runs: the status
// event signalled, "Running" and a port of the wake-up range published, the
// main window shown.
HWND StartModule(ChildProcess& module, HostSide& host, const char* product, const wxString& frameClass) {
  EXPECT_TRUE(module.Start(ModulePath(), {product, "en"})) << module.ErrorText();
  EXPECT_TRUE(host.WaitForStatus(kStartLimitMs));
  EXPECT_EQ(host.Status(), frameClass + " Running");
  long port = 0;
  EXPECT_TRUE(host.Port().ToLong(&port)) << host.Port();
  EXPECT_GE(port, kFirstWakePort);
  EXPECT_LE(port, kLastWakePort);
  std::vector<HWND> windows;
  EXPECT_TRUE(WaitFor([&] { return !(windows = VisibleWindows(module.Pid())).empty(); }, kStartLimitMs));
  return windows.empty() ? nullptr : windows.front();
}

TEST(ModuleProcessWindows, AFailedStartEndsWithMinusOne) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"QuenDL"}, std::vector<std::string>{"QuenDL", "en", "extra"}}) {
    SCOPED_TRACE(args.size());
    ChildProcess module;
    ASSERT_TRUE(ChildProcess::Run(module, ModulePath(), args, kEndLimitMs)) << module.ErrorText();
    ASSERT_TRUE(module.Exited());
    EXPECT_EQ(module.ExitStatus(), -1);
  }
}

// A host's close ends the module at once, the way SIGTERM does on Linux;
// the user's close box first asks the close question, and a host's close
// that comes while it is open still ends the module.
TEST(ModuleProcessWindows, AHostsCloseEndsTheModuleTheCloseBoxAsks) {
  struct Case {
    Product product;
    const char* name;
    const char* frameClass;
    bool closeBoxFirst;
  };
  for (const Case& c : {Case{Product::Download, "QuenDL", "DLPModuleFrame", false},
                        Case{Product::Upload, "QuenUL", "ULPModuleFrame", false},
                        Case{Product::Download, "QuenDL", "DLPModuleFrame", true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.closeBoxFirst ? " close box first" : ""));
    HostSide host(c.product);
    ASSERT_TRUE(host.Valid());
    ChildProcess module;
    const HWND frame = StartModule(module, host, c.name, c.frameClass);
    ASSERT_NE(frame, nullptr);

    if (c.closeBoxFirst) {
      ASSERT_TRUE(::PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0));
      // The close question is a second window of the module's.
      EXPECT_TRUE(WaitFor([&] { return VisibleWindows(module.Pid()).size() >= 2; }, kEndLimitMs));
      EXPECT_TRUE(module.IsRunning());
      EXPECT_EQ(host.Status(), wxString(c.frameClass) + " Running");
    }

    ASSERT_TRUE(::PostMessageW(frame, WM_CLOSE, 0, 0));
    ASSERT_TRUE(module.Wait(kEndLimitMs));
    EXPECT_TRUE(module.Exited());
    EXPECT_EQ(module.ExitStatus(), 0);
    EXPECT_EQ(host.Status(), wxString(c.frameClass) + " NOT Running");
    EXPECT_EQ(host.Port(), "0");
  }
}

}  // namespace
