// Listening sockets on 127.0.0.1 that make the module skip their ports.
#pragma once
#include <vector>

class wxSocketServer;

class PortHolder {
public:
  PortHolder();
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  // False when the port is already taken by someone else.
  bool Hold(int port);
  void ReleaseAll();

private:
  std::vector<wxSocketServer*> m_servers;
};
