/*
 * Provides the Winsock system steps of OpenAny. Sockets are made non-blocking with ioctlsocket and
 * watched with select. The winner is switched back to blocking unless the kit is non-blocking,
 * then installed as m_socket under m_closeLock. Handles travel through the shared code as int and
 * become SOCKET again through Handle.
 */
#include "os/sockets/ActiveSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "os/sockets/SystemAddress.h"

#include <cstring>

namespace {
// Widens through unsigned int, so an int narrowed from a SOCKET comes back without sign extension.
SOCKET Handle(int s) { return static_cast<SOCKET>(static_cast<unsigned int>(s)); }
}  // namespace

CActiveSocket::Begun CActiveSocket::BeginConnect(const HostAddress& address, std::uint16_t port, int& handle,
                                                 int& code) {
  sockaddr_storage storage;
  const socklen_t length = ToSystemAddress(address, port, storage);
  const SOCKET s = ::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    code = ::WSAGetLastError();
    handle = -1;
    return Begun::Failed;
  }
  // Children started later must not keep the connection open.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // The int handle is set before the remaining steps so every return below leaves it either valid
  // or -1.
  handle = static_cast<int>(s);
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) {
    code = ::WSAGetLastError();
    ::closesocket(s);
    handle = -1;
    return Begun::Failed;
  }
  if (::connect(s, reinterpret_cast<const sockaddr*>(&storage), length) == 0) return Begun::Connected;
  code = ::WSAGetLastError();
  // A non-blocking connect normally returns WSAEWOULDBLOCK. The other two codes are taken as under
  // way too.
  if (code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEALREADY) return Begun::Pending;
  ::closesocket(s);
  handle = -1;
  return Begun::Failed;
}

void CActiveSocket::WaitConnects(const std::vector<int>& handles, int ms, std::vector<Outcome>& outcomes,
                                 std::vector<int>& codes) {
  outcomes.assign(handles.size(), Outcome::Pending);
  codes.assign(handles.size(), 0);
  // A refused or failed connect shows in the exception set.
  fd_set writeSet, exceptSet;
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  for (int h : handles) {
    FD_SET(Handle(h), &writeSet);
    FD_SET(Handle(h), &exceptSet);
  }
  // Milliseconds are split into seconds and microseconds: 1050 ms gives {1, 50000}.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  // Winsock ignores select's first argument. An error or a time-out leaves every outcome Pending.
  if (::select(0, nullptr, &writeSet, &exceptSet, &tv) <= 0) return;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const SOCKET s = Handle(handles[i]);
    const bool failed = FD_ISSET(s, &exceptSet) != 0;
    if (!failed && !FD_ISSET(s, &writeSet)) continue;
    int pending = 0;
    int len = sizeof pending;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0)
      pending = ::WSAGetLastError();
    // A socket in the exception set whose SO_ERROR is still 0 is counted as refused, so it is
    // never taken as a connection.
    if (failed && pending == 0) pending = WSAECONNREFUSED;
    outcomes[i] = pending == 0 ? Outcome::Connected : Outcome::Failed;
    codes[i] = pending;
  }
}

void CActiveSocket::Discard(int handle) {
  if (handle >= 0) ::closesocket(Handle(handle));
}

bool CActiveSocket::Adopt(int handle) {
  const SOCKET s = Handle(handle);
  if (!m_nonblocking) {
    u_long off = 0;
    // Sockets are begun non-blocking, so a blocking kit needs the mode switched back before use.
    if (::ioctlsocket(s, FIONBIO, &off) != 0) {
      TranslateError(::WSAGetLastError());
      ::closesocket(s);
      return false;
    }
  }
  // Each exchange ends its request with a short write and then waits for
  // the answer: holding that write back for an acknowledgement only costs.
  const BOOL noDelay = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  std::lock_guard<std::mutex> lock(m_closeLock);
  if (m_socket >= 0) ::closesocket(Handle(m_socket));
  m_socket = handle;
  // An Abort that came while the attempts ran reaches this one as well.
  if (m_aborted) {
    ::shutdown(s, SD_BOTH);
    m_error = SocketInterrupted;
    return false;
  }
  m_error = SocketSuccess;
  return true;
}
