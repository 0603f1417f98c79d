// A one-line picture of a parsed value that shows every type, for tables.
#pragma once
#include <string>
#include "json/JsonValue.h"

// null, true, I:12, R:1.5, "text", [a,b], {key:value,...} (keys sorted).
inline std::string Dump(const JsonValue& v) {
  switch (v.GetType()) {
    case JsonValue::Type::Null: return "null";
    case JsonValue::Type::Bool: return v.AsText();
    case JsonValue::Type::Integer: return "I:" + v.AsText();
    case JsonValue::Type::Real: return "R:" + v.AsText();
    case JsonValue::Type::String: return "\"" + v.AsText() + "\"";
    case JsonValue::Type::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.Size(); ++i) out += (i ? "," : "") + Dump(v[i]);
      return out + "]";
    }
    case JsonValue::Type::Object: {
      std::string out = "{";
      bool first = true;
      for (const std::string& key : v.MemberNames()) {
        out += (first ? "" : ",") + key + ":" + Dump(v[key]);
        first = false;
      }
      return out + "}";
    }
  }
  return "?";
}
