#include "net/Redirect.h"

#include "net/UrlOrigin.h"
#include "net/UrlText.h"

bool Redirect::IsFollowed(int status, bool isGet) {
  if (status == kTemporaryRedirect || status == kPermanentRedirect) return true;
  return isGet && (status == kMovedPermanently || status == kFound || status == kSeeOther);
}

wxString Redirect::Next(const wxString& from, const wxString& location, int hops, wxString& refusal) {
  refusal.clear();
  if (hops > kMaxHops) {
    refusal = wxString::Format("more than %d redirects", kMaxHops);
    return wxString();
  }
  const wxString next = location.empty() ? wxString() : UrlText::Resolve(from, location);
  const UrlParts parts = UrlText::Split(next);
  if (parts.scheme.empty() || parts.host.empty() || parts.port <= 0) {
    refusal = "a redirect without a usable http or https Location";
    return wxString();
  }
  if (UrlText::Split(from).secure && !parts.secure) {
    refusal = "an https link redirected to plain http";
    return wxString();
  }
  return next;
}

bool Redirect::SameOrigin(const wxString& url, const wxString& jobUrl) {
  return UrlOrigin::Same(url, jobUrl);
}
