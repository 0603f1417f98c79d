#include "net/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

TlsSession::~TlsSession() { Release(); }

void TlsSession::Release() {
  // No close alert: the connection just closes its socket.
  if (m_ssl) SSL_free(m_ssl);
  if (m_ctx) SSL_CTX_free(m_ctx);
  m_ssl = nullptr;
  m_ctx = nullptr;
}

bool TlsSession::InitTls() {
  Release();
  // OpenSSL 3 initialises itself once per process on first use.
  m_ctx = SSL_CTX_new(TLS_client_method());
  if (!m_ctx) return false;
  if (SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(m_ctx) != 1) {
    Release();
    return false;
  }
  SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
  return true;
}

bool TlsSession::StartTls(int socketHandle, const std::string& host) {
  if (!m_ctx || host.empty()) return false;
  if (m_ssl) SSL_free(m_ssl);
  m_ssl = SSL_new(m_ctx);
  if (!m_ssl) return false;
  bool ok = SSL_set_fd(m_ssl, socketHandle) == 1;
  if (ok) {
    // An address literal is checked against the certificate's IP entries and
    // sent without SNI; a name is checked and sent as SNI.
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      ok = SSL_set1_host(m_ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(m_ssl, host.c_str()) == 1;
    }
  }
  ok = ok && SSL_connect(m_ssl) == 1;
  ERR_clear_error();
  if (!ok) {
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  return ok;
}

int TlsSession::Write(const void* data, int n) {
  if (!m_ssl) return -1;
  if (n <= 0) return 0;
  const int rc = SSL_write(m_ssl, data, n);
  if (rc <= 0) ERR_clear_error();
  return rc;
}

int TlsSession::Read(void* data, int n) {
  if (!m_ssl) return -1;
  if (n <= 0) return 0;
  const int rc = SSL_read(m_ssl, data, n);
  if (rc > 0) return rc;
  // Only the peer's close alert is an orderly end; an EOF without it may be
  // a cut made by anyone on the way.
  const bool closed = SSL_get_error(m_ssl, rc) == SSL_ERROR_ZERO_RETURN;
  ERR_clear_error();
  return closed ? 0 : -1;
}
