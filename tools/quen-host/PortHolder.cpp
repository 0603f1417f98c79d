#include "PortHolder.h"

#include <wx/socket.h>

PortHolder::PortHolder() = default;

PortHolder::~PortHolder() { ReleaseAll(); }

bool PortHolder::Hold(int port) {
  wxIPV4address addr;
  addr.Hostname("127.0.0.1");
  addr.Service(static_cast<unsigned short>(port));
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
