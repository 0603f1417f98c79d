#include "os/sockets/HostResolver.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "os/sockets/SystemAddress.h"

namespace {

// One lookup handed to the resolver: it writes into the control block until
// it is done, so the block lives on while a lookup that was given up runs.
struct Lookup {
  std::string name;
  addrinfo hints{};
  gaicb request{};

  ~Lookup() {
    if (request.ar_result) ::freeaddrinfo(request.ar_result);
  }
  bool Running() { return ::gai_error(&request) == EAI_INPROGRESS; }
};

// Lookups given up while the resolver still works on them. Never destroyed,
// so one still running at exit has its block to write into.
std::mutex g_lock;
std::vector<std::unique_ptr<Lookup>>* g_abandoned = new std::vector<std::unique_ptr<Lookup>>;

void FreeFinished() {
  std::lock_guard<std::mutex> hold(g_lock);
  auto& list = *g_abandoned;
  for (std::size_t i = 0; i < list.size();) {
    if (list[i]->Running()) {
      ++i;
    } else {
      list[i] = std::move(list.back());
      list.pop_back();
    }
  }
}

void Abandon(std::unique_ptr<Lookup> lookup) {
  // A lookup taken off the queue before it started is ours again at once.
  if (::gai_cancel(&lookup->request) == EAI_CANCELED) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_abandoned->push_back(std::move(lookup));
}

}  // namespace

std::string HostAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text);
  return text;
}

bool HostResolver::ParseLiteral(const char* text, HostAddress& address) {
  if (text == nullptr) return false;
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
  HostAddress literal;
  if (ParseLiteral(host, literal)) {
    addresses.push_back(literal);
    return Found;
  }
  FreeFinished();

  auto lookup = std::make_unique<Lookup>();
  lookup->name = host;
  // Both families, in the order the system prefers (RFC 6724 there).
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[1] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return NotFound;

  constexpr long kSliceMs = 50;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (lookup->Running()) {
    if (abort) {
      Abandon(std::move(lookup));
      return Aborted;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Abandon(std::move(lookup));
      return TimedOut;
    }
    // Wakes as soon as the lookup ends; the slice only bounds how late an
    // abort is seen.
    const timespec slice{0, kSliceMs * 1000000L};
    const gaicb* const waiting[1] = {&lookup->request};
    ::gai_suspend(waiting, 1, &slice);
  }
  if (::gai_error(&lookup->request) != 0) return NotFound;
  AppendAddresses(lookup->request.ar_result, addresses);
  return addresses.empty() ? NotFound : Found;
}
