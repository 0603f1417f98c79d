#include "os/sockets/WakeListener.h"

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

SOCKET Handle(std::intptr_t s) { return static_cast<SOCKET>(s); }

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
}  // namespace

WakeListener::Socket WakeListener::OpenListener(int port) {
  if (!StartWinsock()) return kNone;
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return kNone;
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
    ::closesocket(s);
    return kNone;
  }
  return static_cast<Socket>(s);
}

WakeListener::Socket WakeListener::AcceptOne(Socket listener) {
  for (;;) {
    const SOCKET s = ::accept(Handle(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      // A connection given up before we took it: look for the next one.
      if (::WSAGetLastError() == WSAECONNRESET) continue;
      return kNone;
    }
    if (SetNonBlocking(s)) return static_cast<Socket>(s);
    ::closesocket(s);
  }
}

WakeListener::Received WakeListener::ReceiveSome(Socket connection, std::string& bytes) {
  char block[kReadBlock];
  const int n = ::recv(Handle(connection), block, static_cast<int>(sizeof block), 0);
  if (n > 0) {
    bytes.append(block, static_cast<std::size_t>(n));
    return Received::Bytes;
  }
  // A closed or failed peer reads nothing ever again.
  return n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK ? Received::NothingYet : Received::Closed;
}

void WakeListener::CloseSocket(Socket& socket) {
  if (socket != kNone) ::closesocket(Handle(socket));
  socket = kNone;
}
