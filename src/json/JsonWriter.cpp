#include "json/JsonWriter.h"

namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;  // UTF-8 passes through as it is
    }
  }
  out += '"';
}

}  // namespace

std::string JsonWriter::WriteObject(const Members& members) {
  std::string out = "{";
  bool first = true;
  for (const auto& member : members) {
    if (!first) out += ',';
    first = false;
    AppendQuoted(out, member.first);
    out += ':';
    AppendQuoted(out, member.second);
  }
  out += '}';
  return out;
}
