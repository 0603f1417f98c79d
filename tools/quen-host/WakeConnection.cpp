#include "WakeConnection.h"

#include <wx/socket.h>

namespace {

wxIPV4address Loopback(int port) {
  wxIPV4address addr;
  addr.Hostname("127.0.0.1");
  addr.Service(static_cast<unsigned short>(port));
  return addr;
}

}  // namespace

WakeConnection::WakeConnection() = default;

WakeConnection::~WakeConnection() { Close(); }

bool WakeConnection::Connect(int port, int timeoutMs) {
  Close();
  m_socket = new wxSocketClient(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
  m_socket->SetTimeout(timeoutMs / 1000 > 0 ? timeoutMs / 1000 : 1);
  wxIPV4address addr = Loopback(port);
  if (!m_socket->Connect(addr, true) || !m_socket->IsConnected()) {
    m_error = "cannot connect to 127.0.0.1:" + std::to_string(port);
    Close();
    return false;
  }
  return true;
}

bool WakeConnection::IsConnected() const { return m_socket && m_socket->IsConnected(); }

bool WakeConnection::Send(const std::vector<unsigned char>& bytes) {
  if (!IsConnected()) {
    m_error = "no connection";
    return false;
  }
  m_socket->Write(bytes.data(), static_cast<wxUint32>(bytes.size()));
  if (m_socket->Error() || m_socket->LastCount() != bytes.size()) {
    m_error = "sending failed";
    return false;
  }
  return true;
}

bool WakeConnection::WaitClosedByPeer(int timeoutMs) {
  if (!m_socket) return true;
  // The module never writes: readable means its end has closed.
  if (!m_socket->WaitForRead(timeoutMs / 1000, timeoutMs % 1000)) return false;
  char byte;
  m_socket->Read(&byte, 1);
  return m_socket->LastCount() == 0;
}

void WakeConnection::Close() {
  if (m_socket) {
    m_socket->Destroy();
    m_socket = nullptr;
  }
}

PortHolder::PortHolder() = default;

PortHolder::~PortHolder() { ReleaseAll(); }

bool PortHolder::Hold(int port) {
  wxIPV4address addr = Loopback(port);
  // Reusing the address only lets us past connections of earlier runs still
  // in TIME_WAIT; a port another process listens on stays refused.
  auto* server = new wxSocketServer(addr, wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR);
  if (!server->IsOk()) {
    server->Destroy();
    return false;
  }
  m_servers.push_back(server);
  return true;
}

void PortHolder::ReleaseAll() {
  for (auto* s : m_servers) s->Destroy();
  m_servers.clear();
}
