// PHP's built-in server (`php -S`) on a free loopback port, serving pages
// that the test writes into a fresh folder. Its dynamic answers carry no
// length and no chunks: the close ends them.
#pragma once
#include <string>

#include "os/processes/ChildProcess.h"

class PhpServer {
public:
  PhpServer();
  ~PhpServer();
  PhpServer(const PhpServer&) = delete;
  PhpServer& operator=(const PhpServer&) = delete;

  // Writes a page (or any file) into the served folder.
  void Page(const std::string& name, const std::string& text) const;
  // Starts the server; false with Error() when php cannot start or listen.
  bool Start();
  const std::string& Error() const { return m_error; }
  std::string Url(const std::string& path) const;
  const std::string& Dir() const { return m_dir; }

private:
  std::string m_dir;
  std::string m_error;
  int m_port = 0;
  ChildProcess m_php;
};
