// Whom a TLS client trusts: the system's own judgement of a server's chain.
#pragma once

typedef struct ssl_ctx_st SSL_CTX;

// Sets the context up to verify peers as the system does. The host name
// the session was given (SSL_set1_host or an IP address) is checked as well.
// POSIX: OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply.
// Windows: the system's chain engine builds and judges the chain
// (CertGetCertificateChain, then the SSL policy with the server name), so
// roots Windows fetches on demand and intermediates a server leaves out
// count as they do for any Windows program; revocation is checked when
// Internet Options say so, and an unreachable answer does not fail the
// chain. The certificates of the PEM file named by SSL_CERT_FILE (tests use
// it for their CA) root a second chain engine judged the same way; a file
// that cannot be read adds nothing and takes nothing away.
// False when the context is unusable.
bool UseSystemTrust(SSL_CTX* ctx);
