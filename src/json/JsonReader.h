// Lenient JSON reader: comments, true/false/null in any letter case, missing
// closing brackets and strings that run over line breaks are accepted.
#pragma once
#include <string>
#include <vector>
#include "json/JsonValue.h"

class JsonReader {
public:
  static constexpr int kMaxErrors = 30;

  // Parses UTF-8 text into root; returns true when no error was recorded.
  bool Parse(const std::string& utf8, JsonValue& root);
  int GetErrorCount() const { return static_cast<int>(m_errors.size()); }
  const std::vector<std::string>& GetErrors() const { return m_errors; }

private:
  std::vector<std::string> m_errors;  // at most kMaxErrors
};
