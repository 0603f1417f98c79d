#include "os/sockets/ActiveSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace {
SOCKET Handle(int s) { return static_cast<SOCKET>(static_cast<unsigned int>(s)); }
}  // namespace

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
  if (::connect(Handle(m_socket), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    m_error = SocketSuccess;
    return true;
  }
  const int code = ::WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEALREADY) {
    return Select(m_connectTimeoutSec, 0);
  }
  TranslateError(code);
  return false;
}

bool CActiveSocket::ConnectWithLimit(const void* addr, unsigned addrLength) {
  // The system's own limit for an unanswered connect is tens of seconds;
  // connect without blocking and wait in short slices so an Abort is seen.
  const SOCKET s = Handle(m_socket);
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) {
    TranslateError(::WSAGetLastError());
    return false;
  }
  int rc = ::connect(s, static_cast<const sockaddr*>(addr), static_cast<int>(addrLength));
  if (rc != 0) {
    const int code = ::WSAGetLastError();
    if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) {
      TranslateError(code);
      return false;
    }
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
    // A refused or failed connect shows in the exception set.
    fd_set writeSet, exceptSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    FD_SET(s, &writeSet);
    FD_SET(s, &exceptSet);
    timeval tv{0, kSliceMs * 1000};
    const int ready = ::select(0, nullptr, &writeSet, &exceptSet, &tv);
    if (ready < 0) {
      TranslateError(::WSAGetLastError());
      return false;
    }
    if (ready == 0) continue;
    int pending = 0;
    int len = sizeof pending;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0 || pending != 0 ||
        FD_ISSET(s, &exceptSet)) {
      if (pending != 0) TranslateError(pending);
      else m_error = SocketConnectionRefused;
      return false;
    }
    rc = 0;
  }
  u_long off = 0;
  if (::ioctlsocket(s, FIONBIO, &off) != 0 || m_aborted) {
    m_error = m_aborted ? SocketInterrupted : SocketError;
    return false;
  }
  // Each exchange ends its request with a short write and then waits for
  // the answer: holding that write back for an acknowledgement only costs.
  const BOOL noDelay = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  m_error = SocketSuccess;
  return true;
}
