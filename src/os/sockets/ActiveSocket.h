// Client side of the socket kit: resolves a host and connects to it.
#pragma once
#include <vector>

#include "os/sockets/HostResolver.h"
#include "os/sockets/SimpleSocket.h"

class CActiveSocket : public CSimpleSocket {
public:
  explicit CActiveSocket(CSocketType type = SocketTypeTcp);

  // A blocking socket gives up a connect that has not completed by then.
  static constexpr int kBlockingConnectLimitMs = 10000;
  // RFC 8305's connection attempt delay: the next address is tried this
  // long after the last attempt began when none has connected yet.
  static constexpr int kAttemptDelayMs = 250;

  // Resolves host (a name or an address literal of either family, without
  // brackets; the lookup waits at most HostResolver::kResolveLimitMs) and
  // connects as OpenAny does to its addresses in RFC 8305's order. A
  // non-blocking socket waits for the connect at most the kit's connect
  // time-out (1 second) and then keeps the first attempt still under way;
  // a blocking one waits at most kBlockingConnectLimitMs. An Abort ends the
  // lookup and every attempt.
  bool Open(const char* host, std::uint16_t port);

  // Happy Eyeballs: attempts in the order given, the next one started
  // kAttemptDelayMs after the last or at once when one fails; the first to
  // connect becomes this socket's connection and the others are closed.
  // GetServerAddr names the winner, or after a failure the last address tried.
  bool OpenAny(const std::vector<HostAddress>& addresses, std::uint16_t port);

private:
  enum class Begun { Connected, Pending, Failed };
  enum class Outcome { Pending, Connected, Failed };

  // The system's parts of OpenAny. A new non-blocking socket of the
  // address's family with its connect begun; `code` is the system's error.
  static Begun BeginConnect(const HostAddress& address, std::uint16_t port, int& handle, int& code);
  // Waits at most ms for any of the handles to finish connecting; one
  // outcome (and error code) per handle.
  static void WaitConnects(const std::vector<int>& handles, int ms, std::vector<Outcome>& outcomes,
                           std::vector<int>& codes);
  static void Discard(int handle);
  // Takes the handle as this socket's, in the kit's blocking mode unless
  // SetNonblocking was called.
  bool Adopt(int handle);
};
