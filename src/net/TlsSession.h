// The TLS layer of a secure HttpConnection: one context and one session,
// bound to the connection's socket without owning it. Sessions are resumed
// across connections to the same host name and port through a process-wide
// cache.
#pragma once
#include <string>

class CSimpleSocket;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct ssl_session_st SSL_SESSION;

class TlsSession {
public:
  // Hosts and ports whose last session is kept for resumption.
  static constexpr std::size_t kMaxCachedSessions = 64;

  TlsSession() = default;
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Client context: TLS 1.2 or later, peer verification by the system's
  // trust (UseSystemTrust: SSL_CERT_FILE applies everywhere).
  bool InitTls();
  // Handshake over the open socket; the certificate must name host (a DNS
  // name, sent as SNI, or an IP address checked against IP SANs). Every
  // read and write of the session goes through the socket kit, so a TLS
  // read waits the way a plain Receive does: bounded by the socket's
  // receive time-out and ended by its Abort. A session
  // kept from an earlier connection to the same host and port is offered;
  // a server that declines it gets a full handshake.
  bool StartTls(CSimpleSocket& socket, const std::string& host, int port);

  // SSL_write of up to n bytes; the library's return value.
  int Write(const void* data, int n);
  // SSL_read of up to n bytes: the count, 0 when the peer closed with a
  // close alert, -1 on any other end or failure.
  int Read(void* data, int n);

  bool IsStarted() const { return m_ssl != nullptr; }
  // Started, never failed, and no decrypted bytes wait unread: the session
  // can carry another exchange.
  bool IsSound() const;
  // Whether the handshake resumed a kept session.
  bool IsResumed() const;
  // Ends the session. Its newest resumable session is kept for the next
  // connection to the same host and port unless the exchange was aborted or
  // a read or write failed.
  void Release(bool aborted = false);

  // Forgets every kept session.
  static void ClearSessionCache();

private:
  static int OnNewSession(SSL* ssl, SSL_SESSION* session);

  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
  std::string m_cacheKey;
  // The newest session the server issued on this connection (TLS 1.3
  // tickets come after the handshake, with the first reads).
  SSL_SESSION* m_issued = nullptr;
  bool m_failed = false;
};
