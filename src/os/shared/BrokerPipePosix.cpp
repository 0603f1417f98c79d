#include "os/shared/BrokerPipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Waits for `events`; 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{};
  p.fd = fd;
  p.events = events;
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  return rc == 0 ? 0 : 1;
}

}  // namespace

struct BrokerPipe::State {
  int fd = -1;
  std::string path;  // a listener's socket file
};

BrokerPipe::BrokerPipe() : m_state(std::make_unique<State>()) {}

BrokerPipe::~BrokerPipe() { Close(); }

bool BrokerPipe::IsOpen() const { return m_state->fd >= 0; }

void BrokerPipe::Close() {
  if (m_state->fd < 0) return;
  ::close(m_state->fd);
  m_state->fd = -1;
  m_state->path.clear();
}

std::size_t BrokerPipe::MaxNameLength() { return sizeof(sockaddr_un::sun_path) - 1; }

bool BrokerPipe::Connect(const std::string& name, int timeoutMs) {
  Close();
  sockaddr_un addr;
  if (!FillAddress(name, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A full listener queue gives EAGAIN without starting a connect: try
  // again in short steps until the time limit.
  int waited = 0;
  int rc;
  for (;;) {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc == 0 || errno == EINTR) {
      if (rc == 0) break;
      continue;
    }
    if (errno != EAGAIN || waited >= timeoutMs) break;
    ::poll(nullptr, 0, 10);
    waited += 10;
  }
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  m_state->fd = fd;
  return true;
}

bool BrokerPipe::Listen(const std::string& name) {
  Close();
  sockaddr_un addr;
  if (!FillAddress(name, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The file takes its mode from the umask at bind: no moment open to others.
  const mode_t oldMask = ::umask(0177);
  const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(oldMask);
  if (rc != 0 || ::chmod(name.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    if (rc == 0) ::unlink(name.c_str());
    ::close(fd);
    return false;
  }
  m_state->fd = fd;
  m_state->path = name;
  return true;
}

bool BrokerPipe::StillReachable() const {
  struct stat st {};
  return m_state->fd >= 0 && !m_state->path.empty() &&
         ::lstat(m_state->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool BrokerPipe::Exists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void BrokerPipe::RemoveStale(const std::string& name) {
  if (Exists(name)) ::unlink(name.c_str());
}

BrokerPipe::Result BrokerPipe::Accept(BrokerPipe& peer, int timeoutMs) {
  if (m_state->fd < 0) return Result::Error;
  const int ready = WaitFor(m_state->fd, POLLIN, timeoutMs);
  if (ready == 0) return Result::TimedOut;
  if (ready < 0) return Result::Error;
  int fd;
  do {
    fd = ::accept4(m_state->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EAGAIN ? Result::TimedOut : Result::Error;
  peer.Close();
  peer.m_state->fd = fd;
  return Result::Ok;
}

BrokerPipe::Result BrokerPipe::Send(const void* data, std::size_t size, int timeoutMs) {
  if (m_state->fd < 0 || size == 0 || data == nullptr) return Result::Error;
  const int ready = WaitFor(m_state->fd, POLLOUT, timeoutMs);
  if (ready == 0) return Result::TimedOut;
  if (ready < 0) return Result::Error;
  ssize_t n;
  do {
    n = ::send(m_state->fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN) return Result::TimedOut;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return Result::Closed;
    return Result::Error;
  }
  // A message goes whole or not at all.
  return static_cast<std::size_t>(n) == size ? Result::Ok : Result::Error;
}

BrokerPipe::Result BrokerPipe::Receive(std::vector<std::uint8_t>& message,
                                   std::size_t maxBytes, int timeoutMs) {
  message.clear();
  if (m_state->fd < 0) return Result::Error;
  const int ready = WaitFor(m_state->fd, POLLIN, timeoutMs);
  if (ready == 0) return Result::TimedOut;
  if (ready < 0) return Result::Error;
  // One byte more than allowed tells an oversized message from a full one.
  message.resize(maxBytes + 1);
  iovec io{};
  io.iov_base = message.data();
  io.iov_len = message.size();
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = ::recvmsg(m_state->fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    message.clear();
    if (errno == EAGAIN) return Result::TimedOut;
    if (errno == ECONNRESET || errno == ENOTCONN) return Result::Closed;
    return Result::Error;
  }
  if (n == 0) {
    message.clear();
    return Result::Closed;
  }
  if ((msg.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(n) > maxBytes) {
    message.clear();
    return Result::TooLong;
  }
  message.resize(static_cast<std::size_t>(n));
  return Result::Ok;
}

// Only the user's own processes reach the socket (mode 0600), and the broker
// is one of them: acting as the peer changes nothing.
bool BrokerPipe::ActAsPeer() { return IsOpen(); }

void BrokerPipe::StopActingAsPeer() {}
