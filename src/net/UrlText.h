// URL pieces as the connection uses them. wxURI does the parsing; an IPv6
// literal host ("[2001:db8::1]"), which wxURI cannot read, stands in as a
// name while it parses and is put back afterwards, so every other URL is
// split exactly as wxURI splits it.
#pragma once
#include <wx/string.h>

struct UrlParts {
  wxString scheme;  // "http" or "https", lower case; empty for anything else
  wxString host;    // as written; an IPv6 literal keeps its brackets
  wxString path, query;
  int port = 0;     // the URL's, else the scheme's; 0 when out of range
  bool secure = false;
};

class UrlText {
public:
  static constexpr int kHttpPort = 80;
  static constexpr int kHttpsPort = 443;

  static UrlParts Split(const wxString& url);
  // The host as the resolver takes it: an IPv6 literal without brackets.
  static wxString BareHost(const wxString& host);
  // "scheme://host:port" with the host in lower case: the URL's origin.
  static std::string Origin(const wxString& url);
  // A reference (a Location) resolved against the URL it came from
  // (RFC 3986, 5.2): absolute, scheme-relative, path-absolute or relative.
  static wxString Resolve(const wxString& base, const wxString& reference);
};
