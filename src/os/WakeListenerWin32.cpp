#include "os/WakeListener.h"

#include <winsock2.h>

namespace {
constexpr std::size_t kReadBlock = 512;

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

void CloseSocket(SOCKET& s) {
  if (s != INVALID_SOCKET) ::closesocket(s);
  s = INVALID_SOCKET;
}

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
}  // namespace

struct WakeListener::Sockets {
  SOCKET listener = INVALID_SOCKET;
  SOCKET connection = INVALID_SOCKET;
  bool peerClosed = false;
  ~Sockets() {
    CloseSocket(connection);
    CloseSocket(listener);
  }
};

WakeListener::WakeListener() : m_sockets(std::make_unique<Sockets>()) {}

WakeListener::~WakeListener() = default;

bool WakeListener::Listen(int port) {
  m_sockets = std::make_unique<Sockets>();
  if (!StartWinsock()) return false;
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  m_sockets->listener = s;
  // Set before the bind: no other socket may then bind this port, whatever
  // options it sets.
  const BOOL on = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
      !SetNonBlocking(s) || ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, SOMAXCONN) != 0) {
    CloseSocket(m_sockets->listener);
    return false;
  }
  return true;
}

bool WakeListener::IsListening() const { return m_sockets->listener != INVALID_SOCKET; }

bool WakeListener::AcceptWaiting() {
  bool taken = false;
  while (m_sockets->listener != INVALID_SOCKET) {
    SOCKET s = ::accept(m_sockets->listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      if (::WSAGetLastError() == WSAECONNRESET) continue;
      break;
    }
    if (!SetNonBlocking(s)) {
      CloseSocket(s);
      continue;
    }
    DropConnection();
    m_sockets->connection = s;
    taken = true;
  }
  return taken;
}

bool WakeListener::HasConnection() const { return m_sockets->connection != INVALID_SOCKET; }

void WakeListener::ReadWaiting(std::string& bytes) {
  while (m_sockets->connection != INVALID_SOCKET && !m_sockets->peerClosed) {
    char block[kReadBlock];
    const int n = ::recv(m_sockets->connection, block, static_cast<int>(sizeof block), 0);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
      continue;
    }
    // Nothing more now; a closed or failed peer reads nothing ever again.
    if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) m_sockets->peerClosed = true;
    return;
  }
}

void WakeListener::DropConnection() {
  CloseSocket(m_sockets->connection);
  m_sockets->peerClosed = false;
}
