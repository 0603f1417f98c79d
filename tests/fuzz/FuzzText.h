// How the fuzz targets turn bytes into the texts the module receives, and
// how they write texts back into JSON.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "hostlink/SharedMemoryChannel.h"

namespace fuzztext {

// A job text as the host leaves it in a channel: bytes that are UTF-8 read
// as UTF-8 (so seeds stay readable); any others as UTF-16LE units, up to
// the first NUL unit, the way the channel reads them (lone surrogates and
// all).
inline wxString JobText(const std::uint8_t* data, std::size_t size) {
  const wxString utf8 = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
  if (!utf8.empty() || size == 0) return utf8;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (u == 0) break;
    units.push_back(u);
  }
  return SharedMemoryChannel::FromUtf16(units);
}

// Server text: UTF-8 when it is, otherwise one character per byte.
inline wxString ServerText(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const wxString utf8 = wxString::FromUTF8(p, size);
  if (!utf8.empty() || size == 0) return utf8;
  return wxString::From8BitData(p, size);
}

// A JSON string literal of any text, NULs and control characters included.
inline wxString Quote(const wxString& text) {
  wxString out = "\"";
  for (wxUniChar c : text) {
    const wxUint32 v = c.GetValue();
    if (v == '"' || v == '\\') {
      out += '\\';
      out += c;
    } else if (v < 0x20) {
      out += wxString::Format("\\u%04x", static_cast<unsigned>(v));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline wxString Number(long long v) { return wxString::Format("%lld", v); }

}  // namespace fuzztext
