#include "json/JsonValue.h"

#include <utility>

namespace {

const JsonValue& NullValue() {
  static const JsonValue null;
  return null;
}

}  // namespace

bool JsonValue::AsBool() const { return m_type == Type::Bool && m_text == "true"; }

std::size_t JsonValue::Size() const { return m_type == Type::Array ? m_items.size() : 0; }

const JsonValue& JsonValue::operator[](std::size_t index) const {
  if (m_type != Type::Array || index >= m_items.size()) return NullValue();
  return m_items[index];
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
  if (m_type != Type::Object) return NullValue();
  auto it = m_members.find(key);
  return it == m_members.end() ? NullValue() : it->second;
}

bool JsonValue::HasMember(const std::string& key) const {
  return m_type == Type::Object && m_members.count(key) != 0;
}

std::vector<std::string> JsonValue::MemberNames() const {
  std::vector<std::string> names;
  if (m_type != Type::Object) return names;
  names.reserve(m_members.size());
  for (const auto& member : m_members) names.push_back(member.first);
  return names;
}

std::string JsonValue::AsText() const {
  switch (m_type) {
    case Type::Null:
      return "null";
    case Type::Bool:
    case Type::Integer:
    case Type::Real:
    case Type::String:
      return m_text;
    case Type::Array:
    case Type::Object:
      break;
  }
  return std::string();
}

JsonValue JsonValue::MakeNull() { return JsonValue(); }

JsonValue JsonValue::MakeBool(bool b) {
  JsonValue v;
  v.m_type = Type::Bool;
  v.m_text = b ? "true" : "false";
  return v;
}

JsonValue JsonValue::MakeInteger(const std::string& digits) {
  JsonValue v;
  v.m_type = Type::Integer;
  v.m_text = digits;
  return v;
}

JsonValue JsonValue::MakeReal(const std::string& text) {
  JsonValue v;
  v.m_type = Type::Real;
  v.m_text = text;
  return v;
}

JsonValue JsonValue::MakeString(std::string utf8) {
  JsonValue v;
  v.m_type = Type::String;
  v.m_text = std::move(utf8);
  return v;
}

JsonValue JsonValue::MakeArray() {
  JsonValue v;
  v.m_type = Type::Array;
  return v;
}

JsonValue JsonValue::MakeObject() {
  JsonValue v;
  v.m_type = Type::Object;
  return v;
}

void JsonValue::Append(JsonValue v) {
  if (m_type == Type::Array) m_items.push_back(std::move(v));
}

void JsonValue::Set(const std::string& key, JsonValue v) {
  if (m_type == Type::Object) m_members[key] = std::move(v);
}
