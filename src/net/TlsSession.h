// The TLS layer of a secure HttpConnection: one context and one session,
// bound to the connection's socket without owning it.
#pragma once
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class TlsSession {
public:
  TlsSession() = default;
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Client context: TLS 1.2 or later, the system trust store (OpenSSL default
  // paths, so SSL_CERT_FILE and SSL_CERT_DIR apply), peer verification.
  bool InitTls();
  // Handshake over the open socket; the certificate must name host (a DNS
  // name, sent as SNI, or an IP address checked against IP SANs).
  bool StartTls(int socketHandle, const std::string& host);

  // SSL_write of up to n bytes; the library's return value.
  int Write(const void* data, int n);
  // SSL_read of up to n bytes: the count, 0 when the peer closed with a
  // close alert, -1 on any other end or failure.
  int Read(void* data, int n);

  bool IsStarted() const { return m_ssl != nullptr; }
  void Release();

private:
  SSL_CTX* m_ctx = nullptr;
  SSL* m_ssl = nullptr;
};
