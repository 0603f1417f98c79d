/*
 * Compares addresses and gives them the order in which connection attempts are made.
 */
#include "os/sockets/HostResolver.h"

#include <cstring>

bool HostAddress::operator==(const HostAddress& other) const {
  // For IPv4 only the first 4 bytes count.
  return v6 == other.v6 && std::memcmp(bytes, other.bytes, v6 ? 16 : 4) == 0;
}

std::vector<HostAddress> HostResolver::Interleave(const std::vector<HostAddress>& addresses) {
  if (addresses.empty()) return {};
  const bool firstV6 = addresses.front().v6;
  std::vector<HostAddress> first, other;
  for (const HostAddress& a : addresses) (a.v6 == firstV6 ? first : other).push_back(a);
  std::vector<HostAddress> ordered;
  ordered.reserve(addresses.size());
  // Splits the addresses by the first one's family, then takes them in turns. For example, v4a,
  // v4b, v6a gives v4a, v6a, v4b.
  for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) ordered.push_back(first[i]);
    if (i < other.size()) ordered.push_back(other[i]);
  }
  return ordered;
}
