// A parsed JSON value, read through the text form the module uses.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class JsonValue {
public:
  enum class Type { Null, Bool, Integer, Real, String, Array, Object };

  JsonValue() = default;
  Type GetType() const { return m_type; }
  bool IsNull() const { return m_type == Type::Null; }
  bool IsBool() const { return m_type == Type::Bool; }
  bool IsString() const { return m_type == Type::String; }
  bool IsArray() const { return m_type == Type::Array; }
  bool IsObject() const { return m_type == Type::Object; }
  // True only for the JSON value true (in any letter case); a string reads false.
  bool AsBool() const;

  // Array elements; 0 for other types.
  std::size_t Size() const;
  // An absent element or key, or the wrong type, yields a null value.
  const JsonValue& operator[](std::size_t index) const;
  const JsonValue& operator[](const std::string& key) const;
  bool HasMember(const std::string& key) const;
  // Object keys in sorted order; empty for other types.
  std::vector<std::string> MemberNames() const;

  // Text form (UTF-8): a string unchanged, an integer in decimal, true/false
  // as "true"/"false", null or absent as "null". A real keeps the digits
  // as written; an array or object gives the empty text.
  std::string AsText() const;

  // Builders used by the reader.
  static JsonValue MakeNull();
  static JsonValue MakeBool(bool b);
  static JsonValue MakeInteger(const std::string& digits);
  static JsonValue MakeReal(const std::string& text);
  static JsonValue MakeString(std::string utf8);
  static JsonValue MakeArray();
  static JsonValue MakeObject();
  void Append(JsonValue v);                         // arrays
  void Set(const std::string& key, JsonValue v);    // objects; a repeated key replaces

private:
  Type m_type = Type::Null;
  std::string m_text;  // string value, or the number / bool as written
  std::vector<JsonValue> m_items;
  std::map<std::string, JsonValue> m_members;
};
