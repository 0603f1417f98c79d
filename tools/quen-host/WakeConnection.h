// One TCP connection from the host to the module's wake-up listener on
// 127.0.0.1, and the ports the host holds to keep them from the module.
#pragma once
#include <memory>
#include <string>
#include <vector>

class wxSocketClient;
class wxSocketServer;

class WakeConnection {
public:
  WakeConnection();
  ~WakeConnection();
  WakeConnection(const WakeConnection&) = delete;
  WakeConnection& operator=(const WakeConnection&) = delete;

  bool Connect(int port, int timeoutMs);
  bool IsConnected() const;
  // Sends the bytes in one write.
  bool Send(const std::vector<unsigned char>& bytes);
  // True when the module closed its end within timeoutMs.
  bool WaitClosedByPeer(int timeoutMs);
  void Close();
  const std::string& Error() const { return m_error; }

private:
  wxSocketClient* m_socket = nullptr;
  std::string m_error;
};

// Listening sockets on 127.0.0.1 that make the module skip their ports.
class PortHolder {
public:
  PortHolder();
  ~PortHolder();
  // False when the port is already taken by someone else.
  bool Hold(int port);
  void ReleaseAll();

private:
  std::vector<wxSocketServer*> m_servers;
};
