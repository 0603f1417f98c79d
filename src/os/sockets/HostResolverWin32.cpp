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
#include <vector>

#include "os/sockets/SystemAddress.h"

namespace {

// One lookup, shared by the caller and the thread that runs it: a lookup
// given up still has its state to write into, and frees it when it ends.
struct Lookup {
  std::string name;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::vector<HostAddress> addresses;
};

void Run(const std::shared_ptr<Lookup>& lookup) {
  addrinfo hints{};
  // Both families, in the order the system prefers.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  std::vector<HostAddress> addresses;
  if (::getaddrinfo(lookup->name.c_str(), nullptr, &hints, &result) == 0) {
    AppendAddresses(result, addresses);
    ::freeaddrinfo(result);
  }
  std::lock_guard<std::mutex> hold(lookup->lock);
  lookup->finished = true;
  lookup->addresses = std::move(addresses);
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

std::string HostAddress::Text() const {
  if (!StartWinsock()) return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(v6 ? AF_INET6 : AF_INET, const_cast<std::uint8_t*>(bytes), text, sizeof text);
  return text;
}

bool HostResolver::ParseLiteral(const char* text, HostAddress& address) {
  if (text == nullptr || !StartWinsock()) return false;
  address = HostAddress();
  if (::inet_pton(AF_INET, text, address.bytes) == 1) return true;
  address.v6 = true;
  return ::inet_pton(AF_INET6, text, address.bytes) == 1;
}

HostResolver::Result HostResolver::Resolve(const char* host, const std::atomic<bool>& abort,
                                           std::vector<HostAddress>& addresses, int limitMs) {
  addresses.clear();
  if (host == nullptr || *host == '\0') return NotFound;
  if (abort) return Aborted;
  if (!StartWinsock()) return NotFound;
  HostAddress literal;
  if (ParseLiteral(host, literal)) {
    addresses.push_back(literal);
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
  if (lookup->addresses.empty()) return NotFound;
  addresses = lookup->addresses;
  return Found;
}
