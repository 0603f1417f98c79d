// The real quenmodule.exe started as a Windows host starts it: blocks and
// status event made first, "Running" and the port read back, then ended by
// a close sent to its window, as a host ends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "WindowsHostSide.h"

namespace {

using namespace windows_host;

// Started and running: "Running" and a port of the wake-up range published.
HWND StartRunning(ChildProcess& module, HostSide& host, const char* product, const wxString& frameClass) {
  std::string problem;
  const HWND frame = StartModule(module, host, product, "en", problem);
  EXPECT_NE(frame, nullptr) << problem;
  EXPECT_EQ(host.Status(), frameClass + " Running");
  long port = 0;
  EXPECT_TRUE(host.Port().ToLong(&port)) << host.Port();
  EXPECT_GE(port, kFirstWakePort);
  EXPECT_LE(port, kLastWakePort);
  return frame;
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
    const HWND frame = StartRunning(module, host, c.name, c.frameClass);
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
