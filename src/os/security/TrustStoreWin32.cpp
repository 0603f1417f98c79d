#include "os/security/TrustStore.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

// After wincrypt.h: OpenSSL's headers take back the names wincrypt.h also
// defines (X509_NAME and a few more).
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "os/WideText.h"

namespace {

// The SSL policy's switch for the name check (winhttp.h's value); an
// address is checked by OpenSSL against the certificate's IP entries.
constexpr DWORD kIgnoreNameCheck = 0x00001000;

// Chain faults that fail a server whatever a policy says. Some policy
// implementations (Wine's) pass a chain that ends at no known root.
constexpr DWORD kChainFaults =
    CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
    CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_CYCLIC |
    CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS |
    CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_EXPLICIT_DISTRUST | CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT;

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

// Internet Options' "Check for server certificate revocation", which the
// system's own HTTP stack and browsers follow.
bool RevocationChecked() {
  DWORD value = 0;
  DWORD size = sizeof value;
  return ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                        L"CertificateRevocation", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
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

bool AddToStore(HCERTSTORE store, X509* cert) {
  const std::vector<unsigned char> der = Der(cert);
  return !der.empty() && ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                            static_cast<DWORD>(der.size()),
                                                            CERT_STORE_ADD_ALWAYS, nullptr);
}

// A chain engine whose only roots are the certificates of SSL_CERT_FILE;
// lives as long as the TLS context.
struct FileAnchors {
  HCERTSTORE roots = nullptr;
  HCERTCHAINENGINE engine = nullptr;
  ~FileAnchors() {
    if (engine) ::CertFreeCertificateChainEngine(engine);
    if (roots) ::CertCloseStore(roots, 0);
  }
};

void FreeFileAnchors(void*, void* anchors, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<FileAnchors*>(anchors);
}

int FileAnchorsIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeFileAnchors);
  return index;
}

// Null when the file is unreadable or holds no certificate.
FileAnchors* LoadFileAnchors(const std::wstring& file) {
  BIO* in = BIO_new_file(Utf8FromWide(file).c_str(), "r");
  if (!in) return nullptr;
  auto* anchors = new FileAnchors;
  anchors->roots = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  int count = 0;
  while (anchors->roots) {
    X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    if (!cert) break;
    if (AddToStore(anchors->roots, cert)) ++count;
    X509_free(cert);
  }
  BIO_free(in);
  ERR_clear_error();
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = sizeof config;
  config.hExclusiveRoot = anchors->roots;
  if (count == 0 || !::CertCreateCertificateChainEngine(&config, &anchors->engine)) {
    delete anchors;
    return nullptr;
  }
  return anchors;
}

DWORD FaultVerdict(DWORD faults) {
  if (faults & CERT_TRUST_IS_REVOKED) return static_cast<DWORD>(CRYPT_E_REVOKED);
  if (faults & CERT_TRUST_IS_NOT_TIME_VALID) return static_cast<DWORD>(CERT_E_EXPIRED);
  if (faults & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
    return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
  return static_cast<DWORD>(CERT_E_CHAINING);
}

// The verdict in OpenSSL's terms, for the handshake's alert.
int OpenSslError(DWORD verdict) {
  switch (verdict) {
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

// The peer's certificate with those it sent beside it, as the system sees
// them.
struct PeerChain {
  PCCERT_CONTEXT leaf = nullptr;
  HCERTSTORE sent = nullptr;
  X509* leafX509 = nullptr;
  std::wstring name;     // the DNS name asked for, when not an address
  std::string address;   // the IP address asked for, when one
  ~PeerChain() {
    if (sent) ::CertCloseStore(sent, 0);
    if (leaf) ::CertFreeCertificateContext(leaf);
  }
};

bool ReadPeer(X509_STORE_CTX* ctx, PeerChain& peer) {
  peer.leafX509 = X509_STORE_CTX_get0_cert(ctx);
  if (!peer.leafX509) return false;
  const std::vector<unsigned char> der = Der(peer.leafX509);
  if (der.empty()) return false;
  peer.leaf = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  peer.sent = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (!peer.leaf || !peer.sent) return false;
  STACK_OF(X509)* others = X509_STORE_CTX_get0_untrusted(ctx);
  for (int i = 0; others && i < sk_X509_num(others); ++i) AddToStore(peer.sent, sk_X509_value(others, i));
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  if (char* address = X509_VERIFY_PARAM_get1_ip_asc(param)) {
    peer.address = address;
    OPENSSL_free(address);
  } else if (const char* name = X509_VERIFY_PARAM_get0_host(param, 0)) {
    peer.name = WideFromUtf8(name);
  }
  // No name to check is no server identity.
  return !peer.address.empty() || !peer.name.empty();
}

// Builds the chain with `engine` (null: the system's) and judges it by the
// SSL policy for the peer's name: 0 when accepted, else why not.
DWORD Verdict(HCERTCHAINENGINE engine, PeerChain& peer, bool revocation) {
  static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuth};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const DWORD flags = revocation ? CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT : 0;
  if (!::CertGetCertificateChain(engine, peer.leaf, nullptr, peer.sent, &chainPara, flags, nullptr, &chain))
    return ::GetLastError();
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbStruct = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  if (peer.address.empty()) {
    ssl.pwszServerName = &peer.name[0];
  } else {
    ssl.fdwChecks = kIgnoreNameCheck;
  }
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  // A revocation answer nobody could fetch does not fail the chain; a
  // certificate known to be revoked does.
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  DWORD verdict = ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)
                      ? status.dwError
                      : ::GetLastError();
  const DWORD faults = chain->TrustStatus.dwErrorStatus & kChainFaults;
  if (verdict == 0 && faults != 0) verdict = FaultVerdict(faults);
  if (verdict == 0 && !peer.address.empty() && X509_check_ip_asc(peer.leafX509, peer.address.c_str(), 0) != 1)
    verdict = static_cast<DWORD>(CERT_E_CN_NO_MATCH);
  ::CertFreeCertificateChain(chain);
  return verdict;
}

// The system's chain engine first, then the one rooted at SSL_CERT_FILE.
int VerifyPeer(X509_STORE_CTX* ctx, void* fileAnchors) {
  PeerChain peer;
  DWORD verdict = static_cast<DWORD>(CERT_E_CN_NO_MATCH);
  if (ReadPeer(ctx, peer)) {
    const bool revocation = RevocationChecked();
    verdict = Verdict(nullptr, peer, revocation);
    if (verdict != 0 && fileAnchors)
      verdict = Verdict(static_cast<FileAnchors*>(fileAnchors)->engine, peer, revocation);
  }
  ERR_clear_error();
  X509_STORE_CTX_set_error(ctx, verdict == 0 ? X509_V_OK : OpenSslError(verdict));
  return verdict == 0 ? 1 : 0;
}

}  // namespace

bool UseSystemTrust(SSL_CTX* ctx) {
  if (!ctx) return false;
  const std::wstring file = EnvironmentValue(L"SSL_CERT_FILE");
  FileAnchors* anchors = file.empty() ? nullptr : LoadFileAnchors(file);
  if (anchors && SSL_CTX_set_ex_data(ctx, FileAnchorsIndex(), anchors) != 1) {
    delete anchors;
    anchors = nullptr;
  }
  SSL_CTX_set_cert_verify_callback(ctx, &VerifyPeer, anchors);
  return true;
}
