#include "os/TrustStore.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

// After wincrypt.h: OpenSSL's headers take back the names wincrypt.h also
// defines (X509_NAME and a few more).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "os/WideText.h"

namespace {

// The SSL policy's switch for the name check (winhttp.h's value); an
// address is checked by OpenSSL against the certificate's IP entries.
constexpr DWORD kIgnoreNameCheck = 0x00001000;

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(256, L'\0');
  DWORD n = ::GetEnvironmentVariableW(name, &value[0], static_cast<DWORD>(value.size()));
  if (n >= value.size()) {
    value.resize(n);
    n = ::GetEnvironmentVariableW(name, &value[0], static_cast<DWORD>(value.size()));
  }
  value.resize(n < value.size() ? n : 0);
  return value;
}

std::vector<unsigned char> Der(X509* cert) {
  std::vector<unsigned char> der;
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) return der;
  der.resize(static_cast<std::size_t>(n));
  unsigned char* out = der.data();
  if (i2d_X509(cert, &out) != n) der.clear();
  return der;
}

// The verdict in OpenSSL's terms, for the handshake's alert and logs.
int OpenSslError(DWORD status) {
  switch (status) {
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return X509_V_ERR_HOSTNAME_MISMATCH;
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return X509_V_ERR_CERT_HAS_EXPIRED;
    case static_cast<DWORD>(CRYPT_E_REVOKED):
      return X509_V_ERR_CERT_REVOKED;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
      return X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
    default:
      return X509_V_ERR_APPLICATION_VERIFICATION;
  }
}

// Asks the system's chain engine about the peer's certificate, with the
// certificates the peer sent beside it as the only extra material, and
// judges the chain by the SSL policy for `host`. 0 when it accepts, else
// the policy's or the engine's error.
DWORD SystemVerdict(X509_STORE_CTX* ctx) {
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (!leaf) return static_cast<DWORD>(CERT_E_CHAINING);
  const std::vector<unsigned char> leafDer = Der(leaf);
  PCCERT_CONTEXT cert = ::CertCreateCertificateContext(X509_ASN_ENCODING, leafDer.data(),
                                                       static_cast<DWORD>(leafDer.size()));
  if (!cert) return ::GetLastError();
  HCERTSTORE sent = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (sent) {
    STACK_OF(X509)* others = X509_STORE_CTX_get0_untrusted(ctx);
    for (int i = 0; others && i < sk_X509_num(others); ++i) {
      const std::vector<unsigned char> der = Der(sk_X509_value(others, i));
      if (!der.empty())
        ::CertAddEncodedCertificateToStore(sent, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                           CERT_STORE_ADD_ALWAYS, nullptr);
    }
  }

  static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuth};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  DWORD verdict = 0;
  if (!::CertGetCertificateChain(nullptr, cert, nullptr, sent, &chainPara,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain)) {
    verdict = ::GetLastError();
  } else {
    const X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    char* address = X509_VERIFY_PARAM_get1_ip_asc(const_cast<X509_VERIFY_PARAM*>(param));
    const char* name = X509_VERIFY_PARAM_get0_host(const_cast<X509_VERIFY_PARAM*>(param), 0);
    std::wstring wideName = name ? WideFromUtf8(name) : std::wstring();
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbStruct = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    if (address) {
      ssl.fdwChecks = kIgnoreNameCheck;
    } else {
      ssl.pwszServerName = wideName.empty() ? nullptr : &wideName[0];
    }
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    // A revocation answer nobody could fetch does not fail the chain; a
    // certificate known to be revoked does.
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
      verdict = ::GetLastError();
    } else {
      verdict = status.dwError;
    }
    if (verdict == 0 && address && X509_check_ip_asc(leaf, address, 0) != 1)
      verdict = static_cast<DWORD>(CERT_E_CN_NO_MATCH);
    // No name to check is no server identity.
    if (verdict == 0 && !address && wideName.empty()) verdict = static_cast<DWORD>(CERT_E_CN_NO_MATCH);
    OPENSSL_free(address);
    ::CertFreeCertificateChain(chain);
  }
  if (sent) ::CertCloseStore(sent, 0);
  ::CertFreeCertificateContext(cert);
  return verdict;
}

// OpenSSL's own check against the anchors of SSL_CERT_FILE first (name
// included), then the system's.
int VerifyPeer(X509_STORE_CTX* ctx, void* fileAnchors) {
  if (fileAnchors && X509_verify_cert(ctx) == 1) return 1;
  const DWORD verdict = SystemVerdict(ctx);
  ERR_clear_error();
  X509_STORE_CTX_set_error(ctx, verdict == 0 ? X509_V_OK : OpenSslError(verdict));
  return verdict == 0 ? 1 : 0;
}

}  // namespace

bool UseSystemTrust(SSL_CTX* ctx) {
  if (!ctx) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  if (!store) return false;
  // OpenSSL opens a UTF-8 path as a wide one, so any folder name works.
  const std::wstring file = EnvironmentValue(L"SSL_CERT_FILE");
  bool fromFile = false;
  if (!file.empty()) fromFile = X509_STORE_load_file(store, Utf8FromWide(file).c_str()) == 1;
  ERR_clear_error();
  // Any non-null argument tells the check that the file gave anchors.
  SSL_CTX_set_cert_verify_callback(ctx, &VerifyPeer, fromFile ? ctx : nullptr);
  return true;
}
