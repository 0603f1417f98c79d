// A Windows host for a look at the real module: makes the blocks and the
// status event, starts quenmodule.exe, prints its status and port, then
// waits for a line on stdin: "closebox" asks as the close box does, "close"
// (or the end of input) sends the host's close; the module's exit code and
// last status follow. Usage: module_host_windows QuenDL|QuenUL LANGUAGE
#include <cstdio>
#include <iostream>
#include <string>

#include "WindowsHostSide.h"

using namespace windows_host;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: module_host_windows QuenDL|QuenUL LANGUAGE\n");
    return 2;
  }
  const std::string product = argv[1];
  HostSide host(product == "QuenUL" ? Product::Upload : Product::Download);
  if (!host.Valid()) {
    std::fprintf(stderr, "cannot make the blocks and the event\n");
    return 1;
  }
  ChildProcess module;
  std::string problem;
  const HWND frame = StartModule(module, host, product, argv[2], problem);
  std::printf("status: %s\nport: %s\n", host.Status().utf8_str().data(), host.Port().utf8_str().data());
  std::fflush(stdout);
  if (!frame) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line) && line == "closebox") {
    ::PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    std::printf("close box asked\n");
    std::fflush(stdout);
  }
  ::PostMessageW(frame, WM_CLOSE, 0, 0);
  if (!module.Wait(kEndLimitMs)) {
    std::fprintf(stderr, "the module did not end\n");
    return 1;
  }
  std::printf("exit code: %d\nstatus: %s\nport: %s\n", module.ExitStatus(), host.Status().utf8_str().data(),
              host.Port().utf8_str().data());
  return 0;
}
