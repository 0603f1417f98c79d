/*
 * Builds a temporary directory of PEM files with the openssl command-line tool, once per process
 * through a function-local static. It holds a CA, one server key and request, CA-signed leaf
 * chains that differ in subject names and validity, and a self-signed certificate; the destructor
 * removes the directory. Each step runs through Run, which throws when a command exits non-zero,
 * so a missing tool makes the first Get fail.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {
// Output is discarded; only the exit status is checked.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

const TestCertificates& TestCertificates::Get() {
  static const TestCertificates certs;
  return certs;
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TestCertificates::TestCertificates() {
  char templ[] = "/tmp/quen-net-certs-XXXXXX";
  if (!::mkdtemp(templ)) throw std::runtime_error("mkdtemp");
  dir = templ;
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  caFile = dir + "/ca.pem";
  key = dir + "/server.key";
  Run("openssl req -x509 " + ec + " -keyout " + dir + "/ca.key -out " + caFile +
      " -days 3 -subj /CN=QuenTestCA -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign");
  Run("openssl req " + ec + " -keyout " + key + " -out " + dir + "/server.csr -subj /CN=localhost");

  // Every leaf signs the same request, so all of them share key. Each chain file is the leaf
  // followed by the CA.
  auto sign = [&](const std::string& name, const std::string& san, int days) {
    const std::string ext = dir + "/" + name + ".ext";
    Write(ext, "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n");
    const std::string leaf = dir + "/" + name + ".pem";
    Run("openssl x509 -req -in " + dir + "/server.csr -CA " + caFile + " -CAkey " + dir +
        "/ca.key -CAcreateserial -out " + leaf + " -days " + std::to_string(days) +
        " -extfile " + ext);
    const std::string chain = dir + "/" + name + "-chain.pem";
    Write(chain, Read(leaf) + Read(caFile));
    return chain;
  };
  goodChain = sign("good", "DNS:localhost,IP:127.0.0.1,IP:::1", 2);
  wrongHostChain = sign("wronghost", "DNS:other.example", 2);
  // A count of -1 days puts the end of validity before the time of signing.
  expiredChain = sign("expired", "DNS:localhost,IP:127.0.0.1", -1);

  selfSigned = dir + "/self.pem";
  Run("openssl req -x509 -key " + key + " -out " + selfSigned +
      " -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1");
}
