// Writes a JSON object whose values are all strings.
#pragma once
#include <string>
#include <utility>
#include <vector>

class JsonWriter {
public:
  using Members = std::vector<std::pair<std::string, std::string>>;
  // Members in the given order; keys and values are UTF-8, escaped as needed.
  static std::string WriteObject(const Members& members);
};
