#include "MintedCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct Leaf {
  const char* names = "DNS:localhost,IP:127.0.0.1";
  long validFrom = -3600;  // seconds from now
  long validTo = 7 * 24 * 3600;
};

// issuer null: self-signed with key.
X509* MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                      const Leaf& leaf = Leaf()) {
  X509* cert = X509_new();
  Check(cert != nullptr, "X509_new");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), leaf.validFrom);
  X509_gmtime_adj(X509_getm_notAfter(cert), leaf.validTo);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (!issuer) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, signer, NID_subject_alt_name, leaf.names);
  }
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

SSL_CTX* ServerContext(X509* leaf, EVP_PKEY* key, X509* ca) {
  SSL_CTX* server = SSL_CTX_new(TLS_server_method());
  Check(server && SSL_CTX_use_certificate(server, leaf) == 1 && SSL_CTX_use_PrivateKey(server, key) == 1 &&
            SSL_CTX_add1_chain_cert(server, ca) == 1,
        "server context");
  X509_free(leaf);
  return server;
}

}  // namespace

const MintedCertificates& MintedCertificates::Get() {
  static MintedCertificates certificates;
  return certificates;
}

MintedCertificates::MintedCertificates() {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  Check(caKey && serverKey, "key");
  X509* ca = MakeCertificate(caKey, "Quendal Test CA", nullptr, nullptr, 1);
  X509* leaf = MakeCertificate(serverKey, "localhost", ca, caKey, 2);

  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quen_ca_" + std::to_string(stamp));
  std::filesystem::create_directories(dir);
  caFile = (dir / "ca.pem").u8string();
  BIO* out = BIO_new_file(caFile.c_str(), "w");
  Check(out && PEM_write_bio_X509(out, ca) == 1, "write CA");
  BIO_free(out);

  const int derSize = i2d_X509(ca, nullptr);
  Check(derSize > 0, "CA DER");
  caDer.resize(static_cast<std::size_t>(derSize));
  unsigned char* der = reinterpret_cast<unsigned char*>(&caDer[0]);
  i2d_X509(ca, &der);

  server = ServerContext(leaf, serverKey, ca);
  Leaf other;
  other.names = "DNS:other.example";
  otherName = ServerContext(MakeCertificate(serverKey, "other.example", ca, caKey, 3, other), serverKey, ca);
  Leaf old;
  old.validFrom = -3 * 24 * 3600;
  old.validTo = -24 * 3600;
  expired = ServerContext(MakeCertificate(serverKey, "localhost", ca, caKey, 4, old), serverKey, ca);
  EVP_PKEY* strangerKey = EVP_EC_gen("P-256");
  Check(strangerKey != nullptr, "key");
  X509* strangerCa = MakeCertificate(strangerKey, "Stranger CA", nullptr, nullptr, 1);
  stranger = ServerContext(MakeCertificate(serverKey, "localhost", strangerCa, strangerKey, 2), serverKey, strangerCa);
  X509_free(strangerCa);
  EVP_PKEY_free(strangerKey);
  X509_free(ca);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(caKey);
}
