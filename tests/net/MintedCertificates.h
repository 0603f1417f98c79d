// A certificate authority and a server certificate for localhost and
// 127.0.0.1, made in the test process with OpenSSL (no openssl command is
// at hand under Wine). The CA is written as a PEM file for SSL_CERT_FILE
// and kept as DER for the system's store. Beside the good server, servers a
// client must refuse: one whose certificate comes from another CA, one for
// another name, and one whose certificate has expired.
#pragma once
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

class MintedCertificates {
public:
  // Makes everything once per test program; throws when OpenSSL fails.
  static const MintedCertificates& Get();

  std::string caFile;  // PEM of the CA, in a temporary folder
  std::string caDer;   // the same CA, DER
  SSL_CTX* server = nullptr;  // server context presenting the localhost certificate
  SSL_CTX* stranger = nullptr;   // localhost, issued by a CA nobody trusts
  SSL_CTX* otherName = nullptr;  // the CA's, for other.example only
  SSL_CTX* expired = nullptr;    // the CA's, for localhost, expired yesterday

private:
  MintedCertificates();
};
