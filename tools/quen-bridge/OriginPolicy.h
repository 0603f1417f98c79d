// Which web origins the bridge serves: a list that the integrator or the
// administrator sets, compared exactly (scheme, host and port). Only https
// origins, and plain http on the loopback host for local development.
#pragma once
#include <set>
#include <string>
#include <vector>

class OriginPolicy {
public:
  // "scheme://host[:port]" in lower case, the scheme's default port left
  // out; empty when `text` is no origin the bridge may ever serve (another
  // scheme, http off loopback, a path, user info, a bad host or port).
  static std::string Canonical(const std::string& text);

  // False (and nothing added) for text Canonical refuses.
  bool Add(const std::string& origin);
  // One origin per line; blank lines and lines starting with '#' are
  // skipped. Lines that are no origin go to *refused.
  void AddLines(const std::string& text, std::vector<std::string>* refused);

  bool Allows(const std::string& origin) const;
  bool Empty() const { return m_allowed.empty(); }

private:
  std::set<std::string> m_allowed;
};
