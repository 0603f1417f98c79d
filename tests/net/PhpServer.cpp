#include "PhpServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  // Port 0: php takes a port the system gives and names it in its first
  // line, so no other program can hold the port it was told. Its request
  // lines go to a file: a pipe nobody reads would stop it.
  const std::string log = m_dir + "/.php-server.log";
  m_php.SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Discard);
  if (!m_php.Start("sh", {"-c", "exec php -n -d upload_max_filesize=64M -d post_max_size=80M "
                                "-S 127.0.0.1:0 -t \"$0\" 2>\"$1\"",
                          m_dir, log})) {
    m_error = "cannot start sh: " + m_php.ErrorText();
    return false;
  }
  // Safety limit only: the line comes once it listens.
  const std::string mark = "(http://127.0.0.1:";
  for (int i = 0; i < 400 && m_php.IsRunning(); ++i) {
    const std::string text = ReadText(log);
    const auto at = text.find(mark);
    if (at != std::string::npos && text.find(") started", at) != std::string::npos) {
      m_port = std::atoi(text.c_str() + at + mark.size());
      if (m_port > 0) return true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_error = "php -S did not start (scripts/setup installs php8.2-cli): " + m_php.StatusText() + " " + ReadText(log);
  return false;
}

std::string PhpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
