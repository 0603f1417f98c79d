#include "net/UrlText.h"

#include <wx/uri.h>

namespace {

// The authority's host of url when it is an IPv6 literal: its position and
// length, brackets included; false otherwise.
bool FindBracketHost(const wxString& url, std::size_t& at, std::size_t& length) {
  const std::size_t slashes = url.find("//");
  if (slashes == wxString::npos) return false;
  std::size_t start = slashes + 2;
  // Userinfo ends at the last '@' before the path.
  const std::size_t end = url.find_first_of("/?#", start);
  const std::size_t atSign = url.rfind('@', end == wxString::npos ? wxString::npos : end);
  if (atSign != wxString::npos && atSign >= start && (end == wxString::npos || atSign < end)) start = atSign + 1;
  if (start >= url.length() || url[start] != '[') return false;
  const std::size_t close = url.find(']', start);
  if (close == wxString::npos || (end != wxString::npos && close > end)) return false;
  at = start;
  length = close - start + 1;
  return true;
}

// url with its IPv6 host replaced by placeholder; the host goes to `host`.
wxString StandIn(const wxString& url, const wxString& placeholder, wxString& host) {
  std::size_t at = 0, length = 0;
  host.clear();
  if (!FindBracketHost(url, at, length)) return url;
  host = url.substr(at, length);
  return url.substr(0, at) + placeholder + url.substr(at + length);
}

const char kStandIn[] = "quen-v6-literal.invalid";
const char kStandInOther[] = "quen-v6-other.invalid";

}  // namespace

UrlParts UrlText::Split(const wxString& url) {
  wxString literal;
  const wxURI uri(StandIn(url, kStandIn, literal));
  UrlParts parts;
  parts.host = literal.empty() ? uri.GetServer() : literal;
  parts.path = uri.GetPath();
  parts.query = uri.GetQuery();
  const wxString scheme = uri.GetScheme().Lower();
  if (scheme == "http" || scheme == "https") parts.scheme = scheme;
  // Browsers read the scheme without case: "HTTPS://" must not go out in clear.
  parts.secure = parts.scheme == "https";
  // The scheme gives the port only when the URL names none.
  parts.port = parts.secure ? kHttpsPort : kHttpPort;
  const wxString port = uri.GetPort();
  if (!port.empty()) {
    long value = 0;
    // A port that is not a number in range cannot be connected to.
    parts.port = port.ToLong(&value) && value > 0 && value <= 65535 ? static_cast<int>(value) : 0;
  }
  return parts;
}

wxString UrlText::BareHost(const wxString& host) {
  if (host.length() >= 2 && host[0] == '[' && host.Last() == ']') return host.Mid(1, host.length() - 2);
  return host;
}

std::string UrlText::Origin(const wxString& url) {
  const UrlParts parts = Split(url);
  const wxString lower = parts.host.Lower();
  const wxScopedCharBuffer host = lower.utf8_str();
  return (parts.secure ? "https://" : "http://") + std::string(host.data(), host.length()) + ":" +
         std::to_string(parts.port);
}

wxString UrlText::Resolve(const wxString& base, const wxString& reference) {
  wxString baseHost, referenceHost;
  const wxURI baseUri(StandIn(base, kStandIn, baseHost));
  wxURI resolved(StandIn(reference, kStandInOther, referenceHost));
  resolved.Resolve(baseUri);
  wxString text = resolved.BuildURI();
  if (!baseHost.empty()) text.Replace(kStandIn, baseHost, false);
  if (!referenceHost.empty()) text.Replace(kStandInOther, referenceHost, false);
  return text;
}
