// Client side of the socket kit: resolves a host and connects to it.
#pragma once
#include "os/sockets/SimpleSocket.h"

class CActiveSocket : public CSimpleSocket {
public:
  explicit CActiveSocket(CSocketType type = SocketTypeTcp);

  // A blocking socket gives up a connect that has not completed by then.
  static constexpr int kBlockingConnectLimitMs = 10000;

  // Resolves host (name or dotted IPv4; the lookup waits at most
  // HostResolver::kResolveLimitMs), takes the first IPv4 address and
  // connects. A non-blocking socket waits for the connect with a select of
  // the kit's connect time-out (1 second); a blocking one waits at most
  // kBlockingConnectLimitMs. An Abort ends the lookup and either wait.
  bool Open(const char* host, std::uint16_t port);

private:
  // The system's part of Open: connects to the resolved address (network
  // order) and remembers it as the server's.
  bool ConnectTo(std::uint32_t address, std::uint16_t port);
  bool ConnectWithLimit(const void* addr, unsigned addrLength);
};
