#include "hostlink/WakeConnection.h"

#include "os/sockets/ActiveSocket.h"

WakeConnection::WakeConnection() = default;

WakeConnection::~WakeConnection() { Close(); }

bool WakeConnection::Connect(int port) {
  Close();
  auto socket = std::make_unique<CActiveSocket>();
  if (port <= 0 || port > 65535 || !socket->Initialize() ||
      !socket->Open("127.0.0.1", static_cast<std::uint16_t>(port))) {
    m_error = "cannot connect to 127.0.0.1:" + std::to_string(port);
    return false;
  }
  m_socket = std::move(socket);
  return true;
}

bool WakeConnection::Send(const std::vector<unsigned char>& bytes) {
  if (!m_socket) {
    m_error = "no connection";
    return false;
  }
  if (m_socket->Send(bytes.data(), bytes.size()) != static_cast<std::int32_t>(bytes.size())) {
    m_error = "sending failed";
    return false;
  }
  return true;
}

bool WakeConnection::WaitClosedByPeer(int timeoutMs) {
  if (!m_socket) return true;
  if (timeoutMs <= 0) timeoutMs = 1;
  m_socket->SetReceiveTimeout(timeoutMs / 1000, (timeoutMs % 1000) * 1000);
  return m_socket->Receive(1) == 0;
}

void WakeConnection::Close() {
  if (m_socket) m_socket->Close();
  m_socket.reset();
}
