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
    Socket s = AcceptOne(m_listener);
    if (s == kNone) break;
    if (m_connection != kNone && !m_peerClosed) {
      // The held connection (the host's, which came first) stays until it
      // closes: a later one, from whoever, is closed at once.
      CloseSocket(s);
      continue;
    }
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
