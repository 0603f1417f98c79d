#include "os/processes/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& set,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (set.count(name) || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    env.push_back(entry);
  }
  for (const auto& kv : set) env.push_back(kv.first + "=" + kv.second);
  return env;
}

// Sets up one of the child's output streams (fd 1 or 2). For Capture the
// parent keeps `readFd`; `writeFd` is closed by the caller after the spawn.
bool PlanOutput(posix_spawn_file_actions_t* actions, ChildProcess::Output mode, int target,
                int& readFd, int& writeFd, std::string& error) {
  switch (mode) {
    case ChildProcess::Output::Inherit:
      return true;
    case ChildProcess::Output::Discard:
      return posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0) == 0;
    case ChildProcess::Output::ToStderr:
      return posix_spawn_file_actions_adddup2(actions, 2, target) == 0;
    case ChildProcess::Output::Capture: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
      }
      readFd = fds[0];
      writeFd = fds[1];
      ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
      // dup2 onto the target clears close-on-exec there only.
      return posix_spawn_file_actions_adddup2(actions, writeFd, target) == 0;
    }
  }
  return false;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_ended && !m_leaveRunning) {
    SendSignal(SIGKILL);
    Reap(true);
  }
  CloseStreams();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  if (m_pid > 0) {
    m_error = "already started";
    return false;
  }
  m_error.clear();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int outWrite = -1, errWrite = -1;
  bool planned = PlanOutput(&actions, m_outMode, 1, m_outFd, outWrite, m_error) &&
                 PlanOutput(&actions, m_errMode, 2, m_errFd, errWrite, m_error);
  if (planned && m_closeOthers) planned = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (m_ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> argStrings;
  argStrings.push_back(program);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = BuildEnvironment(m_setEnv, m_unsetEnv);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = planned ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                   : -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  CloseFd(outWrite);
  CloseFd(errWrite);
  if (rc != 0) {
    if (planned) m_error = program + ": " + std::strerror(rc);
    CloseStreams();
    return false;
  }
  m_pid = pid;
  m_ended = false;
  return true;
}

void ChildProcess::CloseStreams() {
  CloseFd(m_outFd);
  CloseFd(m_errFd);
}

// Reads what the pipes hold, waiting at most timeoutMs for the first bytes.
void ChildProcess::Drain(int timeoutMs) {
  pollfd fds[2];
  int n = 0;
  if (m_outFd >= 0) fds[n++] = {m_outFd, POLLIN, 0};
  if (m_errFd >= 0) fds[n++] = {m_errFd, POLLIN, 0};
  if (n == 0) {
    if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
    return;
  }
  if (::poll(fds, n, timeoutMs) <= 0) return;
  char buf[8192];
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::string& sink = fds[i].fd == m_outFd ? m_out : m_err;
    for (;;) {
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) {
        // Every writer has gone: no more output on this stream.
        if (fds[i].fd == m_outFd) CloseFd(m_outFd);
        else CloseFd(m_errFd);
      }
      break;
    }
  }
}

bool ChildProcess::Reap(bool block) {
  if (m_pid <= 0 || m_ended) return m_ended;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != m_pid) return false;
  m_ended = true;
  if (WIFEXITED(status)) {
    m_exited = true;
    m_exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    m_exited = false;
    m_termSignal = WTERMSIG(status);
  }
  // Output written before the end is already in the pipes; a grandchild may
  // keep them open, so take what is there without waiting for their close.
  Drain(0);
  Drain(0);
  CloseStreams();
  return true;
}

bool ChildProcess::Wait(int timeoutMs) {
  if (m_pid <= 0) return false;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (!m_ended) {
    if (Reap(false)) break;
    int slice = 5;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return Reap(false);
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    Drain(slice);
  }
  return true;
}

std::string ChildProcess::StatusText() const {
  if (!m_ended) return "running";
  if (m_exited) return std::to_string(m_exitStatus);
  return "signal " + std::to_string(m_termSignal);
}

bool ChildProcess::SendSignal(int sig) {
  if (m_pid <= 0 || m_ended) return false;
  return ::kill(m_ownGroup ? -m_pid : m_pid, sig) == 0;
}

bool ChildProcess::Terminate() { return SendSignal(SIGTERM); }
bool ChildProcess::Kill() { return SendSignal(SIGKILL); }

