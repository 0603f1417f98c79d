// Which redirects a request follows and where to (RFC 9110, 15.4). A GET
// follows 301, 302, 303, 307 and 308; a POST only 307 and 308, which keep
// the method and body: 301, 302 and 303 would turn it into a GET and lose
// the body, so they end the exchange as a failure. Never from https to
// plain http, at most kMaxHops in a row.
#pragma once
#include <string>

#include <wx/string.h>

class Redirect {
public:
  static constexpr int kMaxHops = 10;
  static constexpr int kMovedPermanently = 301;
  static constexpr int kFound = 302;
  static constexpr int kSeeOther = 303;
  static constexpr int kTemporaryRedirect = 307;
  static constexpr int kPermanentRedirect = 308;

  static bool IsFollowed(int status, bool isGet);
  // The URL a Location leads to from `from` as the hops-th redirect in a
  // row (1 for the first); empty, with an English reason, when refused.
  static wxString Next(const wxString& from, const wxString& location, int hops, wxString& refusal);
  // Whether the job's cookie may go with a request to url: only to the job
  // URL's own origin (scheme, host and port).
  static bool SameOrigin(const wxString& url, const wxString& jobUrl);
};
