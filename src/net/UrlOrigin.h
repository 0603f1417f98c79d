// Where a URL leads, as far as trust goes: its scheme, host and port. A
// job's URLs, its report URL and its cookies are matched by this alone.
// Only http and https are web schemes; a scheme is read without case, so
// "HTTPS://" is https as a browser takes it.
#pragma once
#include <wx/string.h>

class UrlOrigin {
public:
  // "http" or "https" when the URL starts with either (any case) and "://";
  // empty otherwise.
  static wxString WebScheme(const wxString& url);
  static bool IsWebUrl(const wxString& url) { return !WebScheme(url).empty(); }
  // False when the URL is not an http(s) URL with a host and a usable port.
  static bool Of(const wxString& url, UrlOrigin& origin);
  // Both URLs have an origin and it is the same one.
  static bool Same(const wxString& a, const wxString& b);

  bool operator==(const UrlOrigin& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
  bool operator!=(const UrlOrigin& other) const { return !(*this == other); }

  wxString scheme;  // lower case
  wxString host;    // lower case, brackets of an IPv6 literal kept
  int port = 0;     // the scheme's own when the URL names none
};
