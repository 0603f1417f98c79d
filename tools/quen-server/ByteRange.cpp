#include "ByteRange.h"

bool ByteRange::ParseCount(const std::string& s, std::int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

ByteRange ByteRange::Choose(const std::string& range, bool hasFilesize, const std::string& filesize,
                            std::int64_t size) {
  ByteRange r;
  r.last = size - 1;
  bool partial = false;
  std::int64_t start = 0;
  if (range.compare(0, 6, "bytes=") == 0 && range.find(',') == std::string::npos) {
    const std::string set = range.substr(6);
    const std::size_t dash = set.find('-');
    std::int64_t a = 0, b = 0;
    if (dash != std::string::npos) {
      const std::string sa = set.substr(0, dash), sb = set.substr(dash + 1);
      if (sa.empty() && ParseCount(sb, &b) && b > 0) {
        start = b >= size ? 0 : size - b;  // the last b bytes
        partial = true;
      } else if (ParseCount(sa, &a) && (sb.empty() || (ParseCount(sb, &b) && b >= a))) {
        start = a;
        if (!sb.empty() && b < size) r.last = b;
        partial = true;
      }
    }
  } else if (range.empty() && hasFilesize) {
    std::int64_t held = 0;
    if (ParseCount(filesize, &held) && held > 0) {
      start = held;
      partial = true;
    }
  }
  if (!partial) return r;
  if (start >= size) {
    r.kind = Kind::Unsatisfiable;
    r.first = 0;
    r.last = -1;
    return r;
  }
  r.kind = Kind::Partial;
  r.first = start;
  return r;
}
