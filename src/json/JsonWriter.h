// Writes a JSON object whose values are all strings, or any parsed or built
// value.
#pragma once
#include <string>
#include <utility>
#include <vector>

class JsonValue;

class JsonWriter {
public:
  using Members = std::vector<std::pair<std::string, std::string>>;
  // Members in the given order; keys and values are UTF-8, escaped as needed.
  static std::string WriteObject(const Members& members);
  // Any value, objects with their keys in sorted order; numbers and
  // booleans as they were written or built.
  static std::string Write(const JsonValue& value);
};
