// Lenient JSON reader: comments, true/false/null in any letter case, missing
// closing brackets and strings that run over line breaks are accepted.
#pragma once
#include <string>
#include <vector>
#include "json/JsonValue.h"

// Also tolerated: a trailing comma before a closing bracket, a leading UTF-8
// byte-order mark, leading zeros in numbers, any value as the root.
// Errors: empty text, bare words, a missing key, colon or value, bad
// numbers and escapes, a lone surrogate, an unterminated string or comment,
// a stray closing bracket, text after the root value, and nesting deeper
// than kMaxDepth. After an error inside an array or object the reader skips
// to the next element, so several errors can be listed.
class JsonReader {
public:
  static constexpr int kMaxErrors = 30;
  static constexpr int kMaxDepth = 512;

  // Parses UTF-8 text into root; returns true when no error was recorded.
  // After an error, root holds what could be read.
  bool Parse(const std::string& utf8, JsonValue& root);
  int GetErrorCount() const { return static_cast<int>(m_errors.size()); }
  const std::vector<std::string>& GetErrors() const { return m_errors; }

private:
  std::vector<std::string> m_errors;  // at most kMaxErrors, each "line L, column C: what"
};
