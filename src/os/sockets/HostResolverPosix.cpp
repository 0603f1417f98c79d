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

HostResolver::Result HostResolver::ResolveIPv4(const char* host, const std::atomic<bool>& abort,
                                               std::uint32_t& address, int limitMs) {
  if (host == nullptr || *host == '\0') return NotFound;
  if (abort) return Aborted;
  in_addr literal{};
  if (::inet_pton(AF_INET, host, &literal) == 1) {
    address = literal.s_addr;
    return Found;
  }
  FreeFinished();

  auto lookup = std::make_unique<Lookup>();
  lookup->name = host;
  lookup->hints.ai_family = AF_INET;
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
  for (const addrinfo* a = lookup->request.ar_result; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      std::memcpy(&in, a->ai_addr, sizeof in);
      address = in.sin_addr.s_addr;
      return Found;
    }
  }
  return NotFound;
}
