// Host name lookup that a stop can end. The system resolver (hosts file,
// DNS, whatever the machine is set to) runs aside while the caller waits in
// short slices, so an abort or the time limit ends the wait at once; a
// lookup still running then is left to finish on its own and is freed later.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One IPv4 or IPv6 address, network order.
struct HostAddress {
  bool v6 = false;
  std::uint8_t bytes[16] = {};

  // Dotted IPv4 or RFC 5952 IPv6 text, without brackets.
  std::string Text() const;
  bool operator==(const HostAddress& other) const;
};

class HostResolver {
public:
  enum Result { Found, NotFound, TimedOut, Aborted };

  // Longest wait for an answer; the system's own retries can take minutes.
  static constexpr int kResolveLimitMs = 10000;

  // Every address of host (a name, a dotted IPv4 or an IPv6 literal without
  // brackets), both families, in the order the system gives them.
  static Result Resolve(const char* host, const std::atomic<bool>& abort,
                        std::vector<HostAddress>& addresses, int limitMs = kResolveLimitMs);

  // The order connection attempts take (RFC 8305, 4): the system's first
  // address, then the families in turn, each in the system's order.
  static std::vector<HostAddress> Interleave(const std::vector<HostAddress>& addresses);

  // An address literal of either family; false for a name.
  static bool ParseLiteral(const char* text, HostAddress& address);
};
