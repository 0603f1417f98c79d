/*
 * Loopback test peers that read but never answer. StalledServer accepts one connection on its own
 * thread and reads until its destructor writes a wake byte, the client closes or the safety
 * time-out passes; Clog then fills its accept queue. RunWithSilentDns forks a child that binds a
 * resolver file over /etc/resolv.conf in a private mount namespace, starts SilentDns and runs the
 * body. Meanwhile the parent waits under a time limit and collects failures that ReportEarly
 * writes into a pipe.
 */
#include "SilentPeers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Safety net so that a broken client cannot hang the test program.
constexpr int kSafetyMs = 60000;

// The report pipe of a RunWithSilentDns child; -1 elsewhere.
int g_reportFd = -1;
bool g_reported = false;

// Returns a bound socket, listening only for SOCK_STREAM, or -1 with the socket closed. A zero
// port in addr lets the kernel pick one, which the caller reads back with getsockname.
int ListenOn(const sockaddr_in& addr, int type, int backlog) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, backlog) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

StalledServer::StalledServer() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The smallest queue, so a few connects fill it.
  m_listener = ListenOn(addr, SOCK_STREAM, 0);
  if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) throw std::runtime_error("stalled server: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] {
    pollfd first[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Ends on time-out, on error or on a wake byte alone. Only this first connection is ever
    // accepted, so later connects stay queued, which Clog relies on.
    if (::poll(first, 2, kSafetyMs) <= 0 || !(first[0].revents & POLLIN)) return;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string got;
    // Reads and keeps quiet until the client goes away or the test ends.
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(p, 2, kSafetyMs) <= 0 || (p[1].revents & POLLIN)) break;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      if (got.find("\r\n\r\n") != std::string::npos) m_requestSeen = true;
    }
    ::close(fd);
  });
}

// The byte wakes whichever poll the thread is in, so the join returns at once. The fillers are
// closed only here, which keeps the queue full until then.
StalledServer::~StalledServer() {
  const char b = 1;
  if (::write(m_wake[1], &b, 1) < 0) {
  }
  if (m_thread.joinable()) m_thread.join();
  for (int fd : m_fillers) ::close(fd);
  ::close(m_listener);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
}

std::string StalledServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Makes up to 16 non-blocking connects and keeps each one open. One that connects at once, or
// whose poll does not time out, took a queue slot, and the next is tried. The first to stay
// pending for 500 ms shows the queue is full and gives true. A socket or connect error, or 16
// answered connects, gives false.
bool StalledServer::Clog() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(m_port));
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    m_fillers.push_back(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) continue;
    if (errno != EINPROGRESS) return false;
    pollfd p{fd, POLLOUT, 0};
    // A connect the queue has no room for stays unanswered.
    if (::poll(&p, 1, 500) == 0) return true;
  }
  return false;
}

// The detached thread captures this and never ends, so the SilentDns must stay alive while the
// process runs. In RunWithSilentDns the child leaves through _exit while dns is still in scope.
bool SilentDns::Start(const std::string& address) {
  m_address = address;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return false;
  const int udp = ListenOn(addr, SOCK_DGRAM, 0);
  const int tcp = ListenOn(addr, SOCK_STREAM, 16);
  if (udp < 0 || tcp < 0) return false;
  // Lives as long as the child process that runs it.
  std::thread([this, udp, tcp] {
    std::vector<int> held;
    for (;;) {
      pollfd p[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
      if (::poll(p, 2, -1) <= 0) continue;
      if (p[0].revents & POLLIN) {
        char buf[1500];
        // Datagrams are dropped unanswered; accepted TCP connections are held open and never read.
        if (::recv(udp, buf, sizeof buf, 0) > 0) ++m_queries;
      }
      if (p[1].revents & POLLIN) {
        const int fd = ::accept4(tcp, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          held.push_back(fd);
          ++m_queries;
        }
      }
    }
  }).detach();
  return true;
}

void ReportEarly(const std::string& failure) {
  // g_reportFd is -1 outside a child. Only the first successful write counts, so the child's exit
  // path, which calls this again, does not repeat a failure already sent.
  if (g_reportFd < 0 || failure.empty() || g_reported) return;
  g_reported = ::write(g_reportFd, failure.data(), failure.size()) > 0;
}

IsolatedRun RunWithSilentDns(const std::function<std::string(SilentDns&)>& body, int limitSec) {
  IsolatedRun run;
  char confPath[] = "/tmp/quen-silent-dns-XXXXXX";
  const int conf = ::mkstemp(confPath);
  int report[2];
  if (conf < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    run.failure = "cannot make the resolver file or the report pipe";
    return run;
  }
  // An address of its own in 127/8, so parallel runs do not meet.
  const int pid = static_cast<int>(::getpid());
  // Both octets fall in 1 to 250. For example, pid 12345 gives 12345 / 250 % 250 + 1 = 50 and
  // 12345 % 250 + 1 = 96, so the address is 127.53.50.96.
  const std::string address = "127.53." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1);
  // Long time-outs and many attempts: only the client's own limit or an
  // abort can end the lookup soon.
  const std::string text = "nameserver " + address + "\noptions timeout:30 attempts:5\n";
  const bool written = ::write(conf, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(conf);

  const pid_t child = written ? ::fork() : -1;
  if (child == 0) {
    ::close(report[0]);
    g_reportFd = report[1];
    // _exit skips atexit handlers and static destructors. Exit code 77 is the one the parent maps
    // to a skip.
    auto finish = [&](int code, const std::string& message) {
      ReportEarly(message);
      ::_exit(code);
    };
    if (::unshare(CLONE_NEWNS) != 0) finish(77, "unshare(CLONE_NEWNS) failed");
    // A private tree keeps the bind below from propagating to the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      finish(77, "cannot make the mount tree private");
    if (::mount(confPath, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
      finish(77, "cannot bind a file over /etc/resolv.conf");
    SilentDns dns;
    if (!dns.Start(address)) finish(1, "cannot bind port 53 on " + address);
    const std::string failure = body(dns);
    finish(failure.empty() ? 0 : 1, failure);
  }
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    ::unlink(confPath);
    run.failure = "cannot start the child process";
    return run;
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSec);
  pid_t done = 0;
  // Polls every 20 ms so the limit can be enforced. done stays 0 when the limit passes, and the
  // killed child is still reaped.
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    ::usleep(20000);
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::unlink(confPath);
  // A time-out wins over any status. Exit code 77 means skipped, with the child's reason. Any
  // other non-zero exit, or a signal, is a failure carrying the reported text, or else the raw
  // status. Exit 0 leaves failure empty.
  if (done == 0) {
    run.failure = "the child did not end within " + std::to_string(limitSec) + " s" +
                  (message.empty() ? "" : ": " + message);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    run.skipped = true;
    run.failure = message;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.failure = message.empty() ? "the child ended with status " + std::to_string(status) : message;
  }
  return run;
}
