// Client side of the socket kit: resolves a host and connects to it.
#pragma once
#include "os/SimpleSocket.h"

class CActiveSocket : public CSimpleSocket {
public:
  explicit CActiveSocket(CSocketType type = SocketTypeTcp);

  // Resolves host (name or dotted IPv4), takes the first IPv4 address and
  // connects. A non-blocking socket waits for the connect with a select of
  // the kit's connect time-out (1 second).
  bool Open(const char* host, std::uint16_t port);
};
