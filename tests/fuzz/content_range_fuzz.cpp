// A download's Content-Range and Content-Length values as any server may
// send them. A number is taken only when it is the whole text's decimal
// value; a range only when it names bytes up to the very end of the file it
// gives the size of; a 416's size only after "bytes */". Each is checked
// against a reading of its own here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/string.h>

#include "download/ContentRange.h"

namespace {

// Digits only, at least one, within int64: the value.
bool Decimal(const std::u32string& text, std::int64_t& value) {
  if (text.empty()) return false;
  unsigned __int128 v = 0;
  for (char32_t c : text) {
    if (c < U'0' || c > U'9') return false;
    v = v * 10 + (c - U'0');
    if (v > static_cast<unsigned __int128>(INT64_MAX)) return false;
  }
  value = static_cast<std::int64_t>(v);
  return true;
}

std::u32string Units(const wxString& text) {
  std::u32string out;
  for (wxUniChar c : text) out.push_back(static_cast<char32_t>(c.GetValue()));
  return out;
}

bool Range(const std::u32string& text, std::int64_t& first, std::int64_t& last) {
  const std::u32string prefix = U"bytes ";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  const std::u32string rest = text.substr(prefix.size());
  const std::size_t slash = rest.find(U'/');
  const std::u32string span = rest.substr(0, slash);
  const std::u32string size = slash == std::u32string::npos ? U"" : rest.substr(slash + 1);
  const std::size_t dash = span.find(U'-');
  std::int64_t total = 0;
  if (!Decimal(span.substr(0, dash), first)) return false;
  if (!Decimal(dash == std::u32string::npos ? U"" : span.substr(dash + 1), last)) return false;
  if (!Decimal(size, total)) return false;
  return first <= last && static_cast<unsigned __int128>(last) + 1 == static_cast<unsigned __int128>(total);
}

// "bytes */" and the whole rest a number: the size.
bool Unsatisfied(const std::u32string& text, std::int64_t& total) {
  const std::u32string prefix = U"bytes */";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  return Decimal(text.substr(prefix.size()), total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Header values reach the worker as text; bytes that are not UTF-8 are
  // taken one character each.
  wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
  if (text.empty() && size > 0) text = wxString::From8BitData(reinterpret_cast<const char*>(data), size);
  const std::u32string units = Units(text);

  std::int64_t value = -1, expected = -1;
  const bool number = ParseDecimal(text, value);
  if (number != Decimal(units, expected)) std::abort();
  if (number && value != expected) std::abort();

  std::int64_t first = -1, last = -1, total = -1, firstExpected = -1, lastExpected = -1;
  const bool range = ParseContentRange(text, first, last, total);
  if (range != Range(units, firstExpected, lastExpected)) std::abort();
  if (range && (first != firstExpected || last != lastExpected || first < 0 || first > last ||
                total != last + 1))
    std::abort();

  std::int64_t whole = -1, wholeExpected = -1;
  const bool unsatisfied = ParseUnsatisfiedRange(text, whole);
  if (unsatisfied != Unsatisfied(units, wholeExpected)) std::abort();
  if (unsatisfied && whole != wholeExpected) std::abort();
  return 0;
}
