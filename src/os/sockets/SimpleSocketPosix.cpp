#include "os/sockets/SimpleSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "os/files/ReadOnlyFile.h"

namespace {
// A peer that goes away must give an error from send, not end the process.
// TLS writes go through the socket without MSG_NOSIGNAL, hence process-wide.
void IgnoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
      struct sigaction ign {};
      ign.sa_handler = SIG_IGN;
      sigemptyset(&ign.sa_mask);
      sigaction(SIGPIPE, &ign, nullptr);
    }
  });
}
}  // namespace

CSimpleSocket::CSimpleSocket(CSocketType type) : m_type(type) {}

CSimpleSocket::~CSimpleSocket() { Close(); }

bool CSimpleSocket::Initialize() {
  if (m_type != SocketTypeTcp) {
    m_error = SocketInvalidSocket;
    return false;
  }
  IgnoreSigpipeOnce();
  Close();
  if (m_aborted) {
    m_error = SocketInterrupted;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_closeLock);
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    TranslateError(errno);
    return false;
  }
  m_nonblocking = false;
  m_error = SocketSuccess;
  return true;
}

bool CSimpleSocket::Close() {
  std::lock_guard<std::mutex> lock(m_closeLock);
  if (m_socket < 0) return true;
  const int rc = ::close(m_socket);
  m_socket = -1;
  return rc == 0;
}

void CSimpleSocket::Abort() {
  std::lock_guard<std::mutex> lock(m_closeLock);
  m_aborted = true;
  // shutdown, not close: the descriptor stays ours until Close, so no other
  // socket can take its number while the owner still uses it.
  if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
}

bool CSimpleSocket::IsQuiet() const {
  if (m_socket < 0 || m_aborted) return false;
  pollfd p{};
  p.fd = m_socket;
  p.events = POLLIN;
  int rc;
  do {
    rc = ::poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool CSimpleSocket::IsEndedByPeer() const {
  if (m_socket < 0) return true;
  pollfd p{};
  p.fd = m_socket;
  // POLLRDHUP: the peer's FIN, even with bytes of its own still unread.
  p.events = POLLIN | POLLRDHUP;
  int rc;
  do {
    rc = ::poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool CSimpleSocket::Select(std::int32_t timeoutSec, std::int32_t timeoutUsec) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return false;
  }
  // poll, not select: select cannot watch a descriptor numbered 1024 or more.
  // Short slices, so an Abort ends a long wait at once.
  constexpr long long kSliceMs = 50;
  pollfd p{};
  p.fd = m_socket;
  p.events = POLLIN | POLLOUT;
  const long long limitMs = std::max(0LL, static_cast<long long>(timeoutSec) * 1000 + timeoutUsec / 1000);
  const auto start = std::chrono::steady_clock::now();
  int rc;
  for (;;) {
    if (m_aborted) {
      m_error = SocketInterrupted;
      return false;
    }
    const long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start).count();
    const long long left = limitMs - waited;
    rc = ::poll(&p, 1, static_cast<int>(std::max(0LL, std::min(left, kSliceMs))));
    if (rc > 0 || (rc < 0 && errno != EINTR) || (rc == 0 && left <= kSliceMs)) break;
  }
  if (rc <= 0) {
    m_error = rc == 0 ? SocketTimedout : SocketError;
    return false;
  }
  if (!(p.revents & (POLLIN | POLLOUT))) {
    m_error = SocketError;
    return false;
  }
  int pending = 0;
  socklen_t len = sizeof pending;
  if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &len) != 0 || pending != 0) {
    TranslateError(pending);
    return false;
  }
  m_error = SocketSuccess;
  return true;
}

static bool SetTimeoutOption(int fd, int option, std::int32_t sec, std::int32_t usec) {
  timeval tv{};
  tv.tv_sec = sec;
  tv.tv_usec = usec;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool CSimpleSocket::SetReceiveTimeout(std::int32_t seconds, std::int32_t microseconds) {
  return m_socket >= 0 && SetTimeoutOption(m_socket, SO_RCVTIMEO, seconds, microseconds);
}

bool CSimpleSocket::SetSendTimeout(std::int32_t seconds, std::int32_t microseconds) {
  return m_socket >= 0 && SetTimeoutOption(m_socket, SO_SNDTIMEO, seconds, microseconds);
}

bool CSimpleSocket::SetNonblocking() {
  if (m_socket < 0) return false;
  const int flags = ::fcntl(m_socket, F_GETFL, 0);
  if (flags < 0 || ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0) {
    TranslateError(errno);
    return false;
  }
  m_nonblocking = true;
  return true;
}

std::int32_t CSimpleSocket::Receive(std::int32_t maxBytes) {
  m_bytesReceived = -1;
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (maxBytes <= 0) {
    m_error = SocketInvalidSocketBuffer;
    return -1;
  }
  // The buffer only grows: heads are read a byte at a time between blocks.
  if (m_buffer.size() < static_cast<std::size_t>(maxBytes)) m_buffer.resize(maxBytes);
  ssize_t n;
  do {
    n = ::recv(m_socket, m_buffer.data(), static_cast<std::size_t>(maxBytes), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    TranslateError(errno);
    return -1;
  }
  m_error = SocketSuccess;
  m_bytesReceived = static_cast<std::int32_t>(n);
  return m_bytesReceived;
}

std::int32_t CSimpleSocket::Send(const std::uint8_t* data, std::size_t length) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (data == nullptr && length > 0) {
    m_error = SocketInvalidPointer;
    return -1;
  }
  ssize_t n;
  do {
    n = ::send(m_socket, data, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    TranslateError(errno);
    return -1;
  }
  m_error = SocketSuccess;
  return static_cast<std::int32_t>(n);
}

std::int64_t CSimpleSocket::SendFile(const ReadOnlyFile& file, std::int64_t offset, std::size_t count) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return -1;
  }
  if (!file.IsOpen() || offset < 0) {
    m_error = SocketInvalidPointer;
    return -1;
  }
  if (count == 0) return 0;
  off_t at = static_cast<off_t>(offset);
  ssize_t n;
  do {
    n = ::sendfile(m_socket, file.m_fd, &at, count);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    m_error = SocketSuccess;
    return static_cast<std::int64_t>(n);
  }
  if (errno != EINVAL && errno != ENOSYS) {
    TranslateError(errno);
    return -1;
  }
  // A file system that cannot feed sendfile: through a small buffer instead.
  std::vector<std::uint8_t> block(std::min<std::size_t>(count, 64 * 1024));
  const std::int64_t got = file.ReadAt(offset, block.data(), block.size());
  if (got <= 0) {
    m_error = got == 0 ? SocketSuccess : SocketEunknown;
    return got;
  }
  return Send(block.data(), static_cast<std::size_t>(got));
}

void CSimpleSocket::TranslateError(int code) {
  switch (code) {
    case 0: m_error = SocketSuccess; break;
    case EBADF:
    case ENOTSOCK: m_error = SocketInvalidSocket; break;
    case ECONNREFUSED: m_error = SocketConnectionRefused; break;
    case ETIMEDOUT: m_error = SocketTimedout; break;
    case EAGAIN: m_error = SocketEwouldblock; break;
    case ENOTCONN: m_error = SocketNotconnected; break;
    case EINPROGRESS: m_error = SocketEinprogress; break;
    case EINTR: m_error = SocketInterrupted; break;
    case ECONNABORTED: m_error = SocketConnectionAborted; break;
    case EPROTO: m_error = SocketProtocolError; break;
    case EFAULT: m_error = SocketInvalidPointer; break;
    case ECONNRESET:
    case EPIPE: m_error = SocketConnectionReset; break;
    case EADDRINUSE: m_error = SocketAddressInUse; break;
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: m_error = SocketInvalidAddress; break;
    default: m_error = SocketEunknown; break;
  }
}
