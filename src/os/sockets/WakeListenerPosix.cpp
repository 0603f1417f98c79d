#include "os/sockets/WakeListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::size_t kReadBlock = 512;
}  // namespace

WakeListener::Socket WakeListener::OpenListener(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return kNone;
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, SOMAXCONN) != 0) {
    ::close(s);
    return kNone;
  }
  return s;
}

WakeListener::Socket WakeListener::AcceptOne(Socket listener) {
  for (;;) {
    const int s = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s >= 0) return s;
    // A connection given up before we took it: look for the next one.
    if (errno != EINTR && errno != ECONNABORTED) return kNone;
  }
}

WakeListener::Received WakeListener::ReceiveSome(Socket connection, std::string& bytes) {
  char block[kReadBlock];
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(connection), block, sizeof block, 0);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
      return Received::Bytes;
    }
    if (n < 0 && errno == EINTR) continue;
    // A closed or failed peer reads nothing ever again.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Received::NothingYet : Received::Closed;
  }
}

void WakeListener::CloseSocket(Socket& socket) {
  if (socket != kNone) ::close(static_cast<int>(socket));
  socket = kNone;
}
