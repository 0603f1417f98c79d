#include "os/TrustStore.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "os/WideText.h"

// wincrypt.h names some of its own types like OpenSSL's: only the few calls
// below use it, and none of those names.

namespace {

// The anchors the system trusts: OpenSSL cannot read the system store itself.
int AddRootStore(X509_STORE* store) {
  HCERTSTORE root = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return -1;
  int added = 0;
  for (PCCERT_CONTEXT cert = ::CertEnumCertificatesInStore(root, nullptr); cert;
       cert = ::CertEnumCertificatesInStore(root, cert)) {
    const unsigned char* der = cert->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded));
    if (!x509) continue;
    // A certificate the store holds already only gives an error to ignore.
    if (X509_STORE_add_cert(store, x509) == 1) ++added;
    X509_free(x509);
  }
  ::CertCloseStore(root, 0);
  ERR_clear_error();
  return added;
}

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

}  // namespace

bool LoadSystemTrustAnchors(SSL_CTX* ctx) {
  if (!ctx) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  if (!store) return false;
  const int fromSystem = AddRootStore(store);
  // OpenSSL opens a UTF-8 path as a wide one, so any folder name works.
  const std::wstring file = EnvironmentValue(L"SSL_CERT_FILE");
  if (!file.empty()) {
    const bool loaded = X509_STORE_load_file(store, Utf8FromWide(file).c_str()) == 1;
    ERR_clear_error();
    return loaded;
  }
  return fromSystem >= 0;
}
