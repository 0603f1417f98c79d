#include "os/sockets/WakeListener.h"

WakeListener::~WakeListener() {
  CloseSocket(m_connection);
  CloseSocket(m_listener);
}

bool WakeListener::Listen(int port) {
  DropConnection();
  CloseSocket(m_listener);
  m_listener = OpenListener(port);
  return m_listener != kNone;
}

bool WakeListener::AcceptWaiting() {
  bool taken = false;
  while (m_listener != kNone) {
    const Socket s = AcceptOne(m_listener);
    if (s == kNone) break;
    DropConnection();
    m_connection = s;
    taken = true;
  }
  return taken;
}

void WakeListener::ReadWaiting(std::string& bytes) {
  while (m_connection != kNone && !m_peerClosed) {
    switch (ReceiveSome(m_connection, bytes)) {
      case Received::Bytes:
        continue;
      case Received::NothingYet:
        return;
      case Received::Closed:
        m_peerClosed = true;
        return;
    }
  }
}

void WakeListener::DropConnection() {
  CloseSocket(m_connection);
  m_peerClosed = false;
}
