#include "os/ActiveSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

CActiveSocket::CActiveSocket(CSocketType type) : CSimpleSocket(type) {}

bool CActiveSocket::Open(const char* host, std::uint16_t port) {
  if (m_socket < 0) {
    m_error = SocketInvalidSocket;
    return false;
  }
  if (host == nullptr || *host == '\0') {
    m_error = SocketInvalidAddress;
    return false;
  }
  // getaddrinfo is the thread-safe form of gethostbyname; first IPv4 address.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    m_error = SocketInvalidAddress;
    return false;
  }
  sockaddr_in addr{};
  std::memcpy(&addr, found->ai_addr, sizeof addr);
  ::freeaddrinfo(found);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);

  char dotted[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, dotted, sizeof dotted);
  m_serverAddr = dotted;
  m_serverPort = port;

  const int rc = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  if (rc == 0) {
    m_error = SocketSuccess;
    return true;
  }
  if (m_nonblocking && (errno == EINPROGRESS || errno == EALREADY || errno == EINTR)) {
    return Select(m_connectTimeoutSec, 0);
  }
  TranslateError(errno);
  return false;
}
