// A certificate authority and server certificates made with the openssl
// command in a fresh temporary folder, for the TLS tests.
#pragma once
#include <string>

class TestCertificates {
public:
  // Makes everything once per test program; throws when openssl fails.
  static const TestCertificates& Get();

  std::string dir;
  std::string caFile;          // the CA the tests trust through SSL_CERT_FILE
  std::string key;             // key of every server certificate below
  std::string goodChain;       // localhost, 127.0.0.1 and ::1, signed by the CA
  std::string wrongHostChain;  // other.example only, signed by the CA
  std::string expiredChain;    // localhost and 127.0.0.1, expired
  std::string selfSigned;      // localhost and 127.0.0.1, signed by itself

  ~TestCertificates();

private:
  TestCertificates();
};
