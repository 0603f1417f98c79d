#include "json/JsonWriter.h"

#include "json/JsonValue.h"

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

void AppendValue(std::string& out, const JsonValue& value) {
  switch (value.GetType()) {
    case JsonValue::Type::Null: out += "null"; break;
    case JsonValue::Type::Bool: out += value.AsBool() ? "true" : "false"; break;
    case JsonValue::Type::Integer:
    case JsonValue::Type::Real: out += value.AsText(); break;
    case JsonValue::Type::String: AppendQuoted(out, value.AsText()); break;
    case JsonValue::Type::Array:
      out += '[';
      for (std::size_t i = 0; i < value.Size(); ++i) {
        if (i) out += ',';
        AppendValue(out, value[i]);
      }
      out += ']';
      break;
    case JsonValue::Type::Object: {
      out += '{';
      bool first = true;
      for (const std::string& key : value.MemberNames()) {
        if (!first) out += ',';
        first = false;
        AppendQuoted(out, key);
        out += ':';
        AppendValue(out, value[key]);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string JsonWriter::Write(const JsonValue& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}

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
