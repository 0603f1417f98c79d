/*
 * Strict readers for the numbers in a download's range headers. ParseDecimal takes the text one
 * digit at a time and checks for overflow before each step. ParseContentRange and
 * ParseUnsatisfiedRange match the fixed "bytes " prefix, split the rest on '-' and '/', and hand
 * each piece to ParseDecimal.
 */
#include "download/ContentRange.h"

bool ParseDecimal(const wxString& text, std::int64_t& value) {
  value = 0;
  if (text.empty()) return false;
  for (wxUniChar c : text) {
    if (c < '0' || c > '9') return false;
    const int d = static_cast<int>(c.GetValue() - '0');
    // Checked before the multiply: with d = 7, value may be at most (INT64_MAX - 7) / 10, so value
    // * 10 + 7 still fits.
    if (value > (INT64_MAX - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

bool ParseContentRange(const wxString& text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
  wxString rest;
  if (!text.StartsWith("bytes ", &rest)) return false;
  const wxString span = rest.BeforeFirst('/');
  total = 0;
  // total is never negative, so total - 1 cannot overflow where last + 1 can.
  return ParseDecimal(span.BeforeFirst('-'), first) && ParseDecimal(span.AfterFirst('-'), last) &&
         first <= last && ParseDecimal(rest.AfterFirst('/'), total) && last == total - 1;
}

bool ParseUnsatisfiedRange(const wxString& text, std::int64_t& total) {
  wxString rest;
  total = 0;
  return text.StartsWith("bytes */", &rest) && ParseDecimal(rest, total);
}
