// What both socket kits do alike with the system's address structures,
// which have the same names on both systems. Include after the system's
// socket headers (<netdb.h> and <netinet/in.h>, or <ws2tcpip.h>).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/sockets/HostResolver.h"

// The system's form of address and port, and its length.
inline socklen_t ToSystemAddress(const HostAddress& address, std::uint16_t port, sockaddr_storage& storage) {
  storage = sockaddr_storage{};
  if (address.v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    std::memcpy(&in6->sin6_addr, address.bytes, 16);
    return sizeof *in6;
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  std::memcpy(&in->sin_addr, address.bytes, 4);
  return sizeof *in;
}

// Each address of a lookup's answer once, in the system's order: the system
// lists an address once per socket type it could serve.
inline void AppendAddresses(const addrinfo* list, std::vector<HostAddress>& addresses) {
  for (const addrinfo* a = list; a; a = a->ai_next) {
    HostAddress found;
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      std::memcpy(&in, a->ai_addr, sizeof in);
      std::memcpy(found.bytes, &in.sin_addr, 4);
    } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 in6{};
      std::memcpy(&in6, a->ai_addr, sizeof in6);
      found.v6 = true;
      std::memcpy(found.bytes, &in6.sin6_addr, 16);
    } else {
      continue;
    }
    bool seen = false;
    for (const HostAddress& known : addresses) seen = seen || known == found;
    if (!seen) addresses.push_back(found);
  }
}
