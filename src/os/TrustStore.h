// The certificates a TLS client trusts: the system's own trust anchors.
#pragma once

typedef struct ssl_ctx_st SSL_CTX;

// Loads them into the context's certificate store.
// POSIX: OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply.
// Windows: every certificate of the system store "ROOT", plus the PEM file
// named by SSL_CERT_FILE when it is set.
// False when nothing usable could be loaded (Windows: also when
// SSL_CERT_FILE is set but cannot be read).
bool LoadSystemTrustAnchors(SSL_CTX* ctx);
