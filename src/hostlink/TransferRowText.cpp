#include "hostlink/TransferRowText.h"

#include <cctype>
#include <limits>
#include <string>

#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "json/JsonWriter.h"

const char* const TransferRowText::kEmptyMarker = "QUEN_EMPTY_STRING";

namespace {

std::string TextValue(const wxString& text) {
  if (text.empty()) return TransferRowText::kEmptyMarker;
  const wxScopedCharBuffer utf8 = text.ToUTF8();
  return std::string(utf8.data(), utf8.length());
}

wxString ReadText(const JsonValue& value) {
  if (value.GetType() != JsonValue::Type::String) return wxString();
  const std::string utf8 = value.AsText();
  if (utf8 == TransferRowText::kEmptyMarker) return wxString();
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

// Leading decimal digits with an optional sign; saturates instead of
// overflowing.
std::int64_t ReadNumber(const JsonValue& value) {
  const std::string text = value.AsText();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = negative
      ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
      : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) {
      magnitude = limit;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::int32_t ReadNumber32(const JsonValue& value) {
  const std::int64_t n = ReadNumber(value);
  if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

}  // namespace

wxString TransferRowText::Write(bool withFileName) const {
  wxString path = fullPath;
  path.Replace("\\", "/");
  JsonWriter::Members members;
  members.emplace_back("szSpeed", TextValue(speed));
  members.emplace_back("szTotalTime", std::to_string(totalTimeMs));
  members.emplace_back("szURL", TextValue(url));
  if (withFileName) members.emplace_back("szFileName", TextValue(fileName));
  members.emplace_back("szFullPath", TextValue(path));
  members.emplace_back("szFileSize", std::to_string(fileSize));
  members.emplace_back("szSendSize", std::to_string(sendSize));
  members.emplace_back("nDataIndex", std::to_string(dataIndex));
  members.emplace_back("nStatus", std::to_string(status));
  const std::string json = JsonWriter::WriteObject(members);
  return wxString::FromUTF8(json.data(), json.size());
}

bool TransferRowText::Read(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.ToUTF8();
  JsonValue root;
  JsonReader reader;
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root) || !root.IsObject()) {
    return false;
  }
  speed = ReadText(root["szSpeed"]);
  totalTimeMs = ReadNumber(root["szTotalTime"]);
  url = ReadText(root["szURL"]);
  fileName = ReadText(root["szFileName"]);
  fullPath = ReadText(root["szFullPath"]);
  fileSize = ReadNumber(root["szFileSize"]);
  sendSize = ReadNumber(root["szSendSize"]);
  dataIndex = ReadNumber32(root["nDataIndex"]);
  status = ReadNumber32(root["nStatus"]);
  return true;
}
