// A certificate authority and a server certificate for localhost and
// 127.0.0.1, made in the test process with OpenSSL (no openssl command is
// at hand under Wine). The CA is written as a PEM file for SSL_CERT_FILE.
#pragma once
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

class MintedCertificates {
public:
  // Makes everything once per test program; throws when OpenSSL fails.
  static const MintedCertificates& Get();

  std::string caFile;  // PEM of the CA, in a temporary folder
  SSL_CTX* server = nullptr;  // server context presenting the localhost certificate

private:
  MintedCertificates();
};
