#include "os/security/TrustStore.h"

#include <openssl/ssl.h>

bool UseSystemTrust(SSL_CTX* ctx) { return ctx && SSL_CTX_set_default_verify_paths(ctx) == 1; }
