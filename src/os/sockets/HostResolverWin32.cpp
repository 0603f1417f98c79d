#include "os/sockets/HostResolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// One lookup, shared by the caller and the thread that runs it: a lookup
// given up still has its state to write into, and frees it when it ends.
struct Lookup {
  std::string name;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool found = false;
  std::uint32_t address = 0;
};

void Run(const std::shared_ptr<Lookup>& lookup) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  bool found = false;
  std::uint32_t address = 0;
  if (::getaddrinfo(lookup->name.c_str(), nullptr, &hints, &result) == 0) {
    for (const addrinfo* a = result; a; a = a->ai_next) {
      if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, a->ai_addr, sizeof in);
        address = in.sin_addr.s_addr;
        found = true;
        break;
      }
    }
    ::freeaddrinfo(result);
  }
  std::lock_guard<std::mutex> hold(lookup->lock);
  lookup->finished = true;
  lookup->found = found;
  lookup->address = address;
  lookup->done.notify_all();
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

HostResolver::Result HostResolver::ResolveIPv4(const char* host, const std::atomic<bool>& abort,
                                               std::uint32_t& address, int limitMs) {
  if (host == nullptr || *host == '\0') return NotFound;
  if (abort) return Aborted;
  if (!StartWinsock()) return NotFound;
  in_addr literal{};
  if (::inet_pton(AF_INET, host, &literal) == 1) {
    address = literal.s_addr;
    return Found;
  }

  auto lookup = std::make_shared<Lookup>();
  lookup->name = host;
  try {
    std::thread([lookup] { Run(lookup); }).detach();
  } catch (const std::system_error&) {
    return NotFound;
  }

  constexpr auto kSlice = std::chrono::milliseconds(50);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::unique_lock<std::mutex> hold(lookup->lock);
  while (!lookup->finished) {
    // Wakes as soon as the lookup ends; the slice only bounds how late an
    // abort is seen. A lookup given up runs on and frees its own state.
    if (abort) return Aborted;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return TimedOut;
    lookup->done.wait_for(hold, std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
  }
  if (!lookup->found) return NotFound;
  address = lookup->address;
  return Found;
}
