#include "hostlink/JobValue.h"

#include <algorithm>
#include <limits>
#include <string>

#include "hostlink/HostLink.h"
#include "json/JsonValue.h"

wxString JobText(const JsonValue& value) {
  const std::string utf8 = value.AsText();
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::int32_t JobInt32(const wxString& text) {
  const long long value = ParseLeadingInteger(text);
  return static_cast<std::int32_t>(std::clamp<long long>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t JobInt64(const wxString& text) { return static_cast<std::int64_t>(ParseLeadingInteger(text)); }
