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

class ScopedEnv {
public:
  // value nullptr unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_had) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

// A fresh folder under the temp dir, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = "/tmp/quen_os_test_XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};
