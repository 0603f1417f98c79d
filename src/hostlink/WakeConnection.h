// The host's connection to the module's wake-up listener on 127.0.0.1,
// over the platform layer's socket kit (no toolkit: a host may have no
// event loop of its own).
#pragma once
#include <memory>
#include <string>
#include <vector>

class CActiveSocket;

class WakeConnection {
public:
  WakeConnection();
  ~WakeConnection();
  WakeConnection(const WakeConnection&) = delete;
  WakeConnection& operator=(const WakeConnection&) = delete;

  bool Connect(int port);
  // Connected and not closed here; a close by the module shows only in
  // WaitClosedByPeer or a failing Send.
  bool IsConnected() const { return m_socket != nullptr; }
  // Sends the bytes in one write.
  bool Send(const std::vector<unsigned char>& bytes);
  // True when the module closed its end within timeoutMs. The module never
  // writes: anything readable is the close.
  bool WaitClosedByPeer(int timeoutMs);
  void Close();
  const std::string& Error() const { return m_error; }

private:
  std::unique_ptr<CActiveSocket> m_socket;
  std::string m_error;
};
