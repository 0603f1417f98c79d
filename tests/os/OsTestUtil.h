// Helpers shared by the src/os tests: unique names, a second process and
// environment variables restored after a test.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/TestEnv.h"

extern char** environ;

// Unique per process and call, so test programs can run side by side.
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "quen_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + tag;
}

// Starts the peer program with the given arguments; returns its pid or -1.
inline pid_t StartPeer(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QUEN_OS_PEER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, QUEN_OS_PEER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The peer's exit status, or -1 when it did not end normally.
inline int FinishPeer(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunPeer(const std::vector<std::string>& args) { return FinishPeer(StartPeer(args)); }
