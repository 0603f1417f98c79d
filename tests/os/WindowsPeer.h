// The second process of the Windows named-object tests: os_peer.exe started
// through the platform layer's ChildProcess, as a host starts the module.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "os/processes/ChildProcess.h"
#include "os/files/ExecutablePath.h"

// os_peer.exe is built beside the test program.
inline std::string PeerPath() { return ExecutableDir() + "\\os_peer.exe"; }

// Unique per process and call, so test programs can run side by side.
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "quen_test_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++counter) + "_" + tag;
}

inline bool StartPeer(ChildProcess& peer, const std::vector<std::string>& args) {
  peer.SetOutput(ChildProcess::Output::Capture, ChildProcess::Output::Capture);
  return peer.Start(PeerPath(), args);
}

// The peer's exit status, or -1 when it could not start or did not end in time.
inline int RunPeer(const std::vector<std::string>& args, int limitMs = 30000) {
  ChildProcess peer;
  if (!StartPeer(peer, args) || !peer.Wait(limitMs)) return -1;
  return peer.ExitStatus();
}
