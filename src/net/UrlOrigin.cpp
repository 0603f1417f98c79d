#include "net/UrlOrigin.h"

#include "net/UrlText.h"

wxString UrlOrigin::WebScheme(const wxString& url) {
  const int end = url.Find("://");
  if (end == wxNOT_FOUND) return wxString();
  const wxString scheme = url.Left(static_cast<std::size_t>(end)).Lower();
  return scheme == "http" || scheme == "https" ? scheme : wxString();
}

bool UrlOrigin::Of(const wxString& url, UrlOrigin& origin) {
  if (WebScheme(url).empty()) return false;
  // Split as the connection splits it (IPv6 literals included), so the
  // origin compared is the server the request reaches.
  const UrlParts parts = UrlText::Split(url);
  if (parts.scheme.empty() || parts.host.empty() || parts.port <= 0) return false;
  UrlOrigin found;
  found.scheme = parts.scheme;
  found.host = parts.host.Lower();
  found.port = parts.port;
  origin = found;
  return true;
}

bool UrlOrigin::Same(const wxString& a, const wxString& b) {
  UrlOrigin first, second;
  return Of(a, first) && Of(b, second) && first == second;
}
