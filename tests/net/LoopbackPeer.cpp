#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Safety net so that a broken client cannot hang the test program.
constexpr int kSafetyMs = 60000;
}

int PeerConnection::Read(char* buf, int n) {
  if (m_ssl) return SSL_read(m_ssl, buf, n);
  pollfd p{m_fd, POLLIN, 0};
  if (::poll(&p, 1, kSafetyMs) <= 0) return -1;
  return static_cast<int>(::recv(m_fd, buf, static_cast<size_t>(n), 0));
}

std::string PeerConnection::ReadHead() {
  std::string head;
  for (;;) {
    const auto end = m_pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = m_pending.substr(0, end + 4);
      m_pending.erase(0, end + 4);
      return head;
    }
    char buf[4096];
    const int n = Read(buf, sizeof buf);
    if (n <= 0) {
      head.swap(m_pending);
      return head;
    }
    m_pending.append(buf, static_cast<size_t>(n));
  }
}

std::string PeerConnection::ReadExactly(std::size_t n) {
  while (m_pending.size() < n) {
    char buf[65536];
    const int got = Read(buf, sizeof buf);
    if (got <= 0) break;
    m_pending.append(buf, static_cast<size_t>(got));
  }
  std::string out = m_pending.substr(0, std::min(n, m_pending.size()));
  m_pending.erase(0, out.size());
  return out;
}

std::string PeerConnection::ReadAll() {
  for (;;) {
    char buf[65536];
    const int got = Read(buf, sizeof buf);
    if (got <= 0) break;
    m_pending.append(buf, static_cast<size_t>(got));
  }
  std::string out;
  out.swap(m_pending);
  return out;
}

void PeerConnection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n;
    if (m_ssl) n = SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    else n = static_cast<int>(::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void PeerConnection::SendInPieces(const std::string& bytes, std::size_t piece) {
  for (size_t i = 0; i < bytes.size(); i += piece) Send(bytes.substr(i, piece));
}

std::string PeerConnection::ServerName() const {
  const char* name = m_ssl ? SSL_get_servername(m_ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
  return name ? name : "";
}

void PeerConnection::Reset() {
  linger l{1, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(m_fd);
  m_fd = -1;
}

LoopbackPeer::LoopbackPeer(Script script, Family family) { Start(std::move(script), family); }

LoopbackPeer::LoopbackPeer(Script script, const std::string& certFile, const std::string& keyFile,
                           int maxVersion, Family family) {
  m_ctx = SSL_CTX_new(TLS_server_method());
  if (m_ctx && maxVersion) {
    SSL_CTX_set_security_level(m_ctx, 0);
    SSL_CTX_set_min_proto_version(m_ctx, 0);
    SSL_CTX_set_max_proto_version(m_ctx, maxVersion);
  }
  if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("TLS peer: cannot load " + certFile);
  Start(std::move(script), family);
}

void LoopbackPeer::Start(Script script, Family family) {
  const bool v6 = family == Family::V6;
  m_listener = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage storage{};
  socklen_t len = 0;
  if (v6) {
    auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
    addr->sin6_family = AF_INET6;
    addr->sin6_addr = in6addr_loopback;
    len = sizeof *addr;
  } else {
    auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *addr;
  }
  if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&storage), len) != 0 ||
      ::listen(m_listener, 16) != 0)
    throw std::runtime_error("peer: cannot listen");
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&storage), &len);
  m_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
              : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  m_thread = std::thread([this, script = std::move(script)] {
    const int fd = AcceptOne();
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = nullptr;
    if (m_ctx) {
      ssl = SSL_new(m_ctx);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        ::close(fd);
        return;
      }
      m_handshakeDone = true;
    }
    PeerConnection conn(fd, ssl);
    script(*this, conn);
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (conn.Fd() >= 0) ::close(conn.Fd());
    ERR_clear_error();
  });
}

int LoopbackPeer::AcceptOne() {
  if (m_listener < 0) return -1;
  pollfd p{m_listener, POLLIN, 0};
  if (::poll(&p, 1, kSafetyMs) <= 0) return -1;
  return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool LoopbackPeer::AcceptAndClose() {
  const int fd = AcceptOne();
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void LoopbackPeer::CloseListener() {
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

void LoopbackPeer::Join() {
  if (m_thread.joinable()) m_thread.join();
}

LoopbackPeer::~LoopbackPeer() {
  Join();
  CloseListener();
  if (m_ctx) SSL_CTX_free(m_ctx);
}

std::string LoopbackPeer::Url(const std::string& pathAndQuery, const std::string& scheme,
                              const std::string& host) const {
  return scheme + "://" + host + ":" + std::to_string(m_port) + pathAndQuery;
}
