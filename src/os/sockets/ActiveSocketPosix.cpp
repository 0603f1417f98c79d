#include "os/sockets/ActiveSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

bool CActiveSocket::ConnectTo(std::uint32_t found, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_addr.s_addr = found;
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);

  char dotted[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, dotted, sizeof dotted);
  m_serverAddr = dotted;
  m_serverPort = port;

  if (!m_nonblocking) return ConnectWithLimit(&addr, sizeof addr);
  const int rc = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  if (rc == 0) {
    m_error = SocketSuccess;
    return true;
  }
  if (errno == EINPROGRESS || errno == EALREADY || errno == EINTR) {
    return Select(m_connectTimeoutSec, 0);
  }
  TranslateError(errno);
  return false;
}

bool CActiveSocket::ConnectWithLimit(const void* addr, unsigned addrLength) {
  // The kernel's own limit for an unanswered connect is minutes; connect
  // without blocking and wait in short slices so an Abort is seen.
  const int flags = ::fcntl(m_socket, F_GETFL, 0);
  if (flags < 0 || ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0) {
    TranslateError(errno);
    return false;
  }
  int rc = ::connect(m_socket, static_cast<const sockaddr*>(addr), addrLength);
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
    TranslateError(errno);
    return false;
  }
  constexpr int kSliceMs = 50;
  for (int waited = 0; rc != 0; waited += kSliceMs) {
    if (m_aborted) {
      m_error = SocketInterrupted;
      return false;
    }
    if (waited >= kBlockingConnectLimitMs) {
      m_error = SocketTimedout;
      return false;
    }
    pollfd p{};
    p.fd = m_socket;
    p.events = POLLOUT;
    const int ready = ::poll(&p, 1, kSliceMs);
    if (ready < 0 && errno != EINTR) {
      TranslateError(errno);
      return false;
    }
    if (ready <= 0) continue;
    int pending = 0;
    socklen_t len = sizeof pending;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &len) != 0 || pending != 0) {
      TranslateError(pending);
      return false;
    }
    rc = 0;
  }
  if (::fcntl(m_socket, F_SETFL, flags) < 0 || m_aborted) {
    m_error = m_aborted ? SocketInterrupted : SocketError;
    return false;
  }
  // Each exchange ends its request with a short write and then waits for
  // the answer: holding that write back for an acknowledgement only costs.
  const int on = 1;
  ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  m_error = SocketSuccess;
  return true;
}
