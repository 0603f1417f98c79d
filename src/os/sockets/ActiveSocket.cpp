#include "os/sockets/ActiveSocket.h"

#include "os/sockets/HostResolver.h"

CActiveSocket::CActiveSocket(CSocketType type) : CSimpleSocket(type) {}

bool CActiveSocket::Open(const char* host, std::uint16_t port) {
  if (!IsSocketValid()) {
    m_error = SocketInvalidSocket;
    return false;
  }
  if (host == nullptr || *host == '\0') {
    m_error = SocketInvalidAddress;
    return false;
  }
  // The lookup is bounded and ends at an Abort, like the connect after it.
  std::uint32_t found = 0;
  switch (HostResolver::ResolveIPv4(host, m_aborted, found)) {
    case HostResolver::Found: break;
    case HostResolver::Aborted: m_error = SocketInterrupted; return false;
    case HostResolver::TimedOut: m_error = SocketTimedout; return false;
    case HostResolver::NotFound: m_error = SocketInvalidAddress; return false;
  }
  return ConnectTo(found, port);
}
