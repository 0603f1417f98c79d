#include "WinsockPeer.h"

#include <ws2tcpip.h>

#include <openssl/ssl.h>

#include <stdexcept>

namespace {

// Only so that a broken client cannot hang the test program.
constexpr DWORD kSafetyMs = 60000;

void StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

SOCKET ListenOnLoopback(int& port) {
  StartWinsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    throw std::runtime_error("listen failed");
  }
  port = ntohs(addr.sin_port);
  return s;
}

}  // namespace

int WinsockLink::Read(char* buf, int n) {
  if (m_ssl) return SSL_read(m_ssl, buf, n);
  return ::recv(m_socket, buf, n, 0);
}

std::string WinsockLink::ReadHead() {
  for (;;) {
    const auto end = m_pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = m_pending.substr(0, end + 4);
      m_pending.erase(0, end + 4);
      return head;
    }
    char buf[4096];
    const int n = Read(buf, sizeof buf);
    if (n <= 0) return std::string();
    m_pending.append(buf, static_cast<std::size_t>(n));
  }
}

std::string WinsockLink::ReadAll() {
  std::string all;
  all.swap(m_pending);
  for (;;) {
    char buf[65536];
    const int n = Read(buf, sizeof buf);
    if (n <= 0) return all;
    all.append(buf, static_cast<std::size_t>(n));
  }
}

bool WinsockLink::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20));
    const int n = m_ssl ? SSL_write(m_ssl, bytes.data() + sent, chunk)
                        : ::send(m_socket, bytes.data() + sent, chunk, 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

WinsockPeer::WinsockPeer(Script script, SSL_CTX* tls) {
  m_listener = ListenOnLoopback(m_port);
  m_thread = std::thread([this, script, tls] {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(m_listener, &readSet);
    timeval limit{static_cast<long>(kSafetyMs / 1000), 0};
    if (::select(0, &readSet, nullptr, nullptr, &limit) != 1) return;
    SOCKET s = ::accept(m_listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    const DWORD safety = kSafetyMs;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&safety), sizeof safety);
    SSL* ssl = nullptr;
    bool ready = true;
    if (tls) {
      ssl = SSL_new(tls);
      SSL_set_fd(ssl, static_cast<int>(s));
      ready = SSL_accept(ssl) == 1;
    }
    if (ready) {
      WinsockLink link(s, ssl);
      script(link);
    }
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::closesocket(s);
  });
}

WinsockPeer::~WinsockPeer() {
  Join();
  if (m_listener != INVALID_SOCKET) ::closesocket(m_listener);
}

void WinsockPeer::Join() {
  if (m_thread.joinable()) m_thread.join();
}

std::string WinsockPeer::Url(const std::string& path, const std::string& scheme, const std::string& host) const {
  return scheme + "://" + host + ":" + std::to_string(m_port) + path;
}

int ClosedLoopbackPort() {
  int port = 0;
  ::closesocket(ListenOnLoopback(port));
  return port;
}
