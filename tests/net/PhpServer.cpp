#include "PhpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

PhpServer::PhpServer() {
  char templ[] = "/tmp/quen-php-test-XXXXXX";
  if (::mkdtemp(templ)) m_dir = templ;
}

PhpServer::~PhpServer() {
  m_php.Terminate();
  m_php.Wait(10000);
  std::error_code ignored;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
}

void PhpServer::Page(const std::string& name, const std::string& text) const {
  std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
}

bool PhpServer::Start() {
  if (m_dir.empty()) {
    m_error = "no folder for the pages";
    return false;
  }
  m_port = FreePort();
  m_php.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Discard);
  if (!m_php.Start("php", {"-n", "-d", "upload_max_filesize=64M", "-d", "post_max_size=80M", "-S",
                           "127.0.0.1:" + std::to_string(m_port), "-t", m_dir})) {
    m_error = "php is needed (scripts/setup installs php8.2-cli): " + m_php.ErrorText();
    return false;
  }
  // Safety limit only: the server takes connections once it listens.
  for (int i = 0; i < 400; ++i) {
    if (Listening(m_port)) return true;
    if (!m_php.IsRunning()) {
      m_error = "php -S ended: " + m_php.StatusText();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_error = "php -S never listened";
  return false;
}

std::string PhpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
