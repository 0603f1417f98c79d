#include "os/WakeListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kNone = -1;
constexpr std::size_t kReadBlock = 512;

void CloseSocket(int& s) {
  if (s != kNone) ::close(s);
  s = kNone;
}
}  // namespace

struct WakeListener::Sockets {
  int listener = kNone;
  int connection = kNone;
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
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  m_sockets->listener = s;
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, SOMAXCONN) != 0) {
    CloseSocket(m_sockets->listener);
    return false;
  }
  return true;
}

bool WakeListener::IsListening() const { return m_sockets->listener != kNone; }

bool WakeListener::AcceptWaiting() {
  bool taken = false;
  while (m_sockets->listener != kNone) {
    const int s = ::accept4(m_sockets->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    DropConnection();
    m_sockets->connection = s;
    taken = true;
  }
  return taken;
}

bool WakeListener::HasConnection() const { return m_sockets->connection != kNone; }

void WakeListener::ReadWaiting(std::string& bytes) {
  while (m_sockets->connection != kNone && !m_sockets->peerClosed) {
    char block[kReadBlock];
    const ssize_t n = ::recv(m_sockets->connection, block, sizeof block, 0);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more now; a closed or failed peer reads nothing ever again.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_sockets->peerClosed = true;
    return;
  }
}

void WakeListener::DropConnection() {
  CloseSocket(m_sockets->connection);
  m_sockets->peerClosed = false;
}
