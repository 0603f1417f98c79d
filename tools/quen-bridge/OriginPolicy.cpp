#include "OriginPolicy.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

constexpr std::size_t kMaxOriginLength = 300;
constexpr long kMaxPort = 65535;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsIpv4(const std::string& host, int* first) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= host.size()) {
    std::size_t j = i;
    while (j < host.size() && std::isdigit(static_cast<unsigned char>(host[j]))) ++j;
    if (j == i || j - i > 3 || std::stoi(host.substr(i, j - i)) > 255) return false;
    if (parts == 0) *first = std::stoi(host.substr(i, j - i));
    ++parts;
    if (j == host.size()) break;
    if (host[j] != '.') return false;
    i = j + 1;
  }
  return parts == 4;
}

// Names of letters, digits, '-' and '.', as browsers give them (IDN hosts
// arrive in their ASCII form); an IPv4 address; or [IPv6].
bool IsHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 4) return false;
    return std::all_of(host.begin() + 1, host.end() - 1,
                       [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
  }
  if (host.front() == '.' || host.front() == '-' || host.back() == '-' || host.find("..") != std::string::npos)
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

bool IsLoopback(const std::string& host) {
  int first = 0;
  if (host == "localhost" || host == "[::1]") return true;
  return IsIpv4(host, &first) && first == 127;
}

}  // namespace

std::string OriginPolicy::Canonical(const std::string& text) {
  if (text.size() > kMaxOriginLength) return {};
  const std::size_t sep = text.find("://");
  if (sep == std::string::npos) return {};
  const std::string scheme = Lower(text.substr(0, sep));
  std::string rest = text.substr(sep + 3);
  // An origin has no path; a lone "/" as written in lists is forgiven.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find_first_of("/?#@\\ ") != std::string::npos) return {};
  std::string host = rest, port;
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return {};
    const long number = std::stol(port);
    if (number < 1 || number > kMaxPort) return {};
    port = std::to_string(number);
  }
  host = Lower(host);
  if (!IsHost(host)) return {};
  if (scheme == "https") {
    if (port == "443") port.clear();
  } else if (scheme == "http") {
    if (!IsLoopback(host)) return {};
    if (port == "80") port.clear();
  } else {
    return {};
  }
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

bool OriginPolicy::Add(const std::string& origin) {
  const std::string canonical = Canonical(origin);
  if (canonical.empty()) return false;
  m_allowed.insert(canonical);
  return true;
}

void OriginPolicy::AddLines(const std::string& text, std::vector<std::string>* refused) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos || line[begin] == '#') continue;
    const std::size_t end = line.find_last_not_of(" \t\r");
    const std::string origin = line.substr(begin, end - begin + 1);
    if (!Add(origin) && refused) refused->push_back(origin);
  }
}

bool OriginPolicy::Allows(const std::string& origin) const {
  const std::string canonical = Canonical(origin);
  return !canonical.empty() && m_allowed.count(canonical) > 0;
}
