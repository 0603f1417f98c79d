#include "net/TlsSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "os/sockets/SimpleSocket.h"
#include "os/security/TrustStore.h"

namespace {

// The last resumable session of each host name and port, shared by every
// thread that connects (workers and report senders alike).
class SessionCache {
public:
  ~SessionCache() { Clear(); }

  // Takes the session out: a TLS 1.3 ticket is used once, and the
  // connection that uses it brings the next one. The caller frees it.
  SSL_SESSION* Take(const std::string& key) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    SSL_SESSION* session = it->second.session;
    m_entries.erase(it);
    if (SSL_SESSION_is_resumable(session) == 1) return session;
    SSL_SESSION_free(session);
    return nullptr;
  }

  // Takes over the caller's reference.
  void Put(const std::string& key, SSL_SESSION* session) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
      SSL_SESSION_free(it->second.session);
    } else if (m_entries.size() >= TlsSession::kMaxCachedSessions) {
      auto oldest = m_entries.begin();
      for (auto e = m_entries.begin(); e != m_entries.end(); ++e) {
        if (e->second.stamp < oldest->second.stamp) oldest = e;
      }
      SSL_SESSION_free(oldest->second.session);
      m_entries.erase(oldest);
    }
    m_entries[key] = Entry{session, ++m_clock};
  }

  void Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& e : m_entries) SSL_SESSION_free(e.second.session);
    m_entries.clear();
  }

private:
  struct Entry {
    SSL_SESSION* session;
    std::uint64_t stamp;
  };
  std::mutex m_lock;
  std::map<std::string, Entry> m_entries;
  std::uint64_t m_clock = 0;
};

// The session's transport: the socket kit, not the bare descriptor. Neither
// an end nor a failure is retried; the kit has waited already.
int KitRead(BIO* bio, char* out, int n) {
  BIO_clear_retry_flags(bio);
  auto* socket = static_cast<CSimpleSocket*>(BIO_get_data(bio));
  const int got = socket->Receive(n);
  if (got > 0) std::memcpy(out, socket->GetData(), static_cast<std::size_t>(got));
  return got;
}

int KitWrite(BIO* bio, const char* in, int n) {
  BIO_clear_retry_flags(bio);
  auto* socket = static_cast<CSimpleSocket*>(BIO_get_data(bio));
  return socket->Send(reinterpret_cast<const std::uint8_t*>(in), static_cast<std::size_t>(n));
}

long KitControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* KitMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket kit");
    if (m && (BIO_meth_set_read(m, KitRead) != 1 || BIO_meth_set_write(m, KitWrite) != 1 ||
              BIO_meth_set_ctrl(m, KitControl) != 1)) {
      BIO_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

SessionCache& Sessions() {
  // The library first: its clean-up at exit then runs after the cache's.
  static const bool libraryReady = OPENSSL_init_ssl(0, nullptr) == 1;
  (void)libraryReady;
  static SessionCache cache;
  return cache;
}

}  // namespace

TlsSession::~TlsSession() { Release(); }

void TlsSession::ClearSessionCache() { Sessions().Clear(); }

int TlsSession::OnNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* self = static_cast<TlsSession*>(SSL_get_app_data(ssl));
  if (!self) return 0;
  if (self->m_issued) SSL_SESSION_free(self->m_issued);
  self->m_issued = session;
  return 1;
}

void TlsSession::Release(bool aborted) {
  // Only a handshake that completed, on an exchange that neither failed nor
  // was cut short by a stop, leaves a session for the next connection.
  const bool keep = m_ssl && !aborted && !m_failed;
  // A TLS 1.2 resumption may issue nothing new: the session it used stays
  // good for the next one.
  if (keep && !m_issued && SSL_session_reused(m_ssl) == 1) m_issued = SSL_get1_session(m_ssl);
  if (m_issued) {
    if (keep && SSL_SESSION_is_resumable(m_issued) == 1) {
      Sessions().Put(m_cacheKey, m_issued);
    } else {
      SSL_SESSION_free(m_issued);
    }
    m_issued = nullptr;
  }
  // No close alert: the connection just closes its socket. Marked as shut
  // down all the same, or the library would mark its session unusable, and
  // that may be a kept one other connections share: the cache alone decides.
  if (m_ssl) {
    SSL_set_shutdown(m_ssl, SSL_SENT_SHUTDOWN);
    SSL_free(m_ssl);
  }
  if (m_ctx) SSL_CTX_free(m_ctx);
  m_ssl = nullptr;
  m_ctx = nullptr;
  m_failed = false;
}

bool TlsSession::InitTls() {
  Release();
  // OpenSSL 3 initialises itself once per process on first use.
  m_ctx = SSL_CTX_new(TLS_client_method());
  if (!m_ctx) return false;
  if (SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION) != 1 ||
      !UseSystemTrust(m_ctx)) {
    Release();
    return false;
  }
  SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
  // Sessions are handed to OnNewSession and kept in the process-wide cache,
  // not in this short-lived context.
  SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(m_ctx, &TlsSession::OnNewSession);
  return true;
}

bool TlsSession::StartTls(CSimpleSocket& socket, const std::string& host, int port) {
  if (!m_ctx || host.empty()) return false;
  if (m_ssl) SSL_free(m_ssl);
  m_ssl = SSL_new(m_ctx);
  if (!m_ssl) return false;
  SSL_set_app_data(m_ssl, this);
  // The exact name the certificate was checked against, and the port: a
  // session is never offered to another name for the same server.
  m_cacheKey = host + '\n' + std::to_string(port);
  BIO* transport = KitMethod() ? BIO_new(KitMethod()) : nullptr;
  bool ok = transport != nullptr;
  if (ok) {
    BIO_set_data(transport, &socket);
    BIO_set_init(transport, 1);
    // The session owns it from here.
    SSL_set_bio(m_ssl, transport, transport);
    // An address literal is checked against the certificate's IP entries and
    // sent without SNI; a name is checked and sent as SNI.
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
      ok = SSL_set1_host(m_ssl, host.c_str()) == 1 &&
           SSL_set_tlsext_host_name(m_ssl, host.c_str()) == 1;
    }
  }
  SSL_SESSION* kept = ok ? Sessions().Take(m_cacheKey) : nullptr;
  // A kept session the library will not offer is only skipped.
  if (kept) SSL_set_session(m_ssl, kept);
  ok = ok && SSL_connect(m_ssl) == 1;
  ERR_clear_error();
  if (!ok) {
    // Nothing goes back: the next attempt starts with a full handshake.
    if (m_issued) SSL_SESSION_free(m_issued);
    m_issued = nullptr;
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  if (kept) SSL_SESSION_free(kept);
  return ok;
}

bool TlsSession::IsResumed() const { return m_ssl && SSL_session_reused(m_ssl) == 1; }

int TlsSession::Write(const void* data, int n) {
  if (!m_ssl) return -1;
  if (n <= 0) return 0;
  const int rc = SSL_write(m_ssl, data, n);
  if (rc <= 0) {
    m_failed = true;
    ERR_clear_error();
  }
  return rc;
}

bool TlsSession::IsSound() const {
  return m_ssl != nullptr && !m_failed && SSL_pending(m_ssl) == 0;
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
  if (!closed) m_failed = true;
  return closed ? 0 : -1;
}
