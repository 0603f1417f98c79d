// Host name lookup that a stop can end. The system resolver (hosts file,
// DNS, whatever the machine is set to) runs aside while the caller waits in
// short slices, so an abort or the time limit ends the wait at once; a
// lookup still running then is left to finish on its own and is freed later.
#pragma once
#include <atomic>
#include <cstdint>

class HostResolver {
public:
  enum Result { Found, NotFound, TimedOut, Aborted };

  // Longest wait for an answer; the system's own retries can take minutes.
  static constexpr int kResolveLimitMs = 10000;

  // First IPv4 address of host (a name or a dotted address), network order.
  static Result ResolveIPv4(const char* host, const std::atomic<bool>& abort,
                            std::uint32_t& address, int limitMs = kResolveLimitMs);
};
