#include "json/JsonReader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
public:
  Parser(const std::string& text, std::vector<std::string>& errors)
      : m_text(text), m_errors(errors) {}

  void ParseDocument(JsonValue& root) {
    if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_pos = 3;
    SkipSpace();
    if (m_stop) return;
    if (AtEnd()) {
      Error(m_pos, "empty text");
      return;
    }
    if (!ParseValue(root, 1) || m_stop) return;
    SkipSpace();
    if (!m_stop && !AtEnd()) Error(m_pos, "text after the root value");
  }

private:
  // Where an element that failed leaves the reader.
  enum class Resume { Next, Closed, End };

  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Cur() const { return m_text[m_pos]; }
  char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }

  void Error(std::size_t at, const std::string& what) {
    if (m_stop) return;
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < at && i < m_text.size(); ++i) {
      if (m_text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    m_errors.push_back("line " + std::to_string(line) + ", column " + std::to_string(column) +
                       ": " + what);
    if (static_cast<int>(m_errors.size()) >= JsonReader::kMaxErrors) m_stop = true;
  }

  // Blanks and comments. An unterminated block comment is an error.
  void SkipSpace() {
    while (!AtEnd()) {
      const char c = Cur();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++m_pos;
      } else if (c == '/' && At(m_pos + 1) == '/') {
        while (!AtEnd() && Cur() != '\n') ++m_pos;
      } else if (c == '/' && At(m_pos + 1) == '*') {
        const std::size_t start = m_pos;
        const std::size_t end = m_text.find("*/", m_pos + 2);
        if (end == std::string::npos) {
          m_pos = m_text.size();
          Error(start, "comment not closed");
          return;
        }
        m_pos = end + 2;
      } else {
        return;
      }
    }
  }

  // True when the caller can go on from the current position; false when
  // it has to skip ahead to the next element.
  bool ParseValue(JsonValue& out, int depth) {
    const char c = Cur();
    if (c == '{' || c == '[') {
      if (depth > JsonReader::kMaxDepth) {
        Error(m_pos, "nesting too deep");
        m_stop = true;
        return false;
      }
      return c == '{' ? ParseObject(out, depth) : ParseArray(out, depth);
    }
    if (c == '"') {
      std::string s;
      ParseString(s);
      out = JsonValue::MakeString(std::move(s));
      return true;
    }
    if (c == '-' || IsDigit(c)) return ParseNumber(out);
    if (IsWordChar(c)) return ParseWord(out);
    if (c == ',' || c == ']' || c == '}') {
      Error(m_pos, "missing value");
    } else {
      char what[48];
      std::snprintf(what, sizeof what, "unexpected character 0x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      Error(m_pos, what);
    }
    return false;
  }

  bool ParseArray(JsonValue& out, int depth) {
    out = JsonValue::MakeArray();
    ++m_pos;  // '['
    for (;;) {
      SkipSpace();
      if (m_stop || AtEnd()) return !m_stop;  // a missing ']' at the end is tolerated
      if (Cur() == ']') {
        ++m_pos;
        return true;
      }
      JsonValue item;
      if (ParseValue(item, depth + 1)) {
        out.Append(std::move(item));
        if (m_stop) return false;
        SkipSpace();
        if (m_stop || AtEnd()) return !m_stop;
        if (Cur() == ',') {
          ++m_pos;
          continue;
        }
        if (Cur() == ']') {
          ++m_pos;
          return true;
        }
        Error(m_pos, "expected ',' or ']'");
      }
      if (m_stop) return false;
      if (Recover(']') != Resume::Next) return true;
    }
  }

  bool ParseObject(JsonValue& out, int depth) {
    out = JsonValue::MakeObject();
    ++m_pos;  // '{'
    for (;;) {
      SkipSpace();
      if (m_stop || AtEnd()) return !m_stop;  // a missing '}' at the end is tolerated
      if (Cur() == '}') {
        ++m_pos;
        return true;
      }
      if (ParseMember(out, depth)) {
        SkipSpace();
        if (m_stop || AtEnd()) return !m_stop;
        if (Cur() == ',') {
          ++m_pos;
          continue;
        }
        if (Cur() == '}') {
          ++m_pos;
          return true;
        }
        Error(m_pos, "expected ',' or '}'");
      }
      if (m_stop) return false;
      if (Recover('}') != Resume::Next) return true;
    }
  }

  // "key" : value
  bool ParseMember(JsonValue& object, int depth) {
    if (Cur() != '"') {
      Error(m_pos, "expected a key in double quotes");
      return false;
    }
    std::string key;
    ParseString(key);
    SkipSpace();
    if (m_stop) return false;
    if (AtEnd() || Cur() != ':') {
      Error(m_pos, "expected ':' after the key");
      return false;
    }
    ++m_pos;
    SkipSpace();
    if (m_stop) return false;
    if (AtEnd()) {
      Error(m_pos, "missing value");
      return false;
    }
    JsonValue value;
    const bool ok = ParseValue(value, depth + 1);
    if (ok) object.Set(key, std::move(value));
    return ok && !m_stop;
  }

  // Skips the rest of a broken element: up to the next ',' of this level
  // (consumed, Next), this level's closing bracket (consumed, Closed), a
  // closing bracket of an outer level (left for it, Closed) or the end.
  Resume Recover(char closer) {
    int level = 0;
    while (!AtEnd()) {
      const char c = Cur();
      if (c == '"') {
        SkipRawString();
      } else if (c == '/' && (At(m_pos + 1) == '/' || At(m_pos + 1) == '*')) {
        if (At(m_pos + 1) == '/') {
          while (!AtEnd() && Cur() != '\n') ++m_pos;
        } else {
          const std::size_t end = m_text.find("*/", m_pos + 2);
          m_pos = end == std::string::npos ? m_text.size() : end + 2;
        }
      } else if (c == '{' || c == '[') {
        ++level;
        ++m_pos;
      } else if (c == '}' || c == ']') {
        if (level > 0) {
          --level;
          ++m_pos;
        } else {
          if (c == closer) ++m_pos;
          return Resume::Closed;
        }
      } else if (c == ',' && level == 0) {
        ++m_pos;
        return Resume::Next;
      } else {
        ++m_pos;
      }
    }
    return Resume::End;
  }

  void SkipRawString() {
    ++m_pos;
    while (!AtEnd()) {
      const char c = Cur();
      ++m_pos;
      if (c == '\\') {
        if (!AtEnd()) ++m_pos;
      } else if (c == '"') {
        return;
      }
    }
  }

  bool ReadHex4(std::size_t at, unsigned long& value) const {
    value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int h = HexValue(At(at + i));
      if (h < 0) return false;
      value = value * 16 + static_cast<unsigned long>(h);
    }
    return true;
  }

  // Bytes between the quotes are kept as they are, line breaks included.
  // A bad escape is recorded and the string is read to its end.
  void ParseString(std::string& out) {
    const std::size_t start = m_pos;
    ++m_pos;  // '"'
    while (!AtEnd()) {
      const char c = Cur();
      if (c == '"') {
        ++m_pos;
        return;
      }
      if (c != '\\') {
        out += c;
        ++m_pos;
        continue;
      }
      const std::size_t escape = m_pos;
      const char e = At(m_pos + 1);
      m_pos += 2;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': ParseUnicodeEscape(escape, out); break;
        default:
          if (escape + 1 >= m_text.size()) m_pos = m_text.size();
          Error(escape, "bad escape in string");
          break;
      }
    }
    m_pos = m_text.size();
    Error(start, "string not closed");
  }

  // m_pos is just past "\u".
  void ParseUnicodeEscape(std::size_t escape, std::string& out) {
    unsigned long cp = 0;
    if (!ReadHex4(m_pos, cp)) {
      Error(escape, "bad \\u escape");
      return;
    }
    m_pos += 4;
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      Error(escape, "lone low surrogate");
      return;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      unsigned long low = 0;
      if (At(m_pos) != '\\' || At(m_pos + 1) != 'u' || !ReadHex4(m_pos + 2, low) ||
          low < 0xDC00 || low > 0xDFFF) {
        Error(escape, "lone high surrogate");
        return;
      }
      m_pos += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, cp);
  }

  // -?digits(.digits)?([eE][+-]?digits)? ; kept as written.
  bool ParseNumber(JsonValue& out) {
    const std::size_t start = m_pos;
    bool real = false;
    if (Cur() == '-') ++m_pos;
    if (!ScanDigits()) {
      Error(start, "bad number");
      return false;
    }
    if (!AtEnd() && Cur() == '.') {
      real = true;
      ++m_pos;
      if (!ScanDigits()) {
        Error(start, "bad number");
        return false;
      }
    }
    if (!AtEnd() && (Cur() == 'e' || Cur() == 'E')) {
      real = true;
      ++m_pos;
      if (!AtEnd() && (Cur() == '+' || Cur() == '-')) ++m_pos;
      if (!ScanDigits()) {
        Error(start, "bad number");
        return false;
      }
    }
    const std::string text = m_text.substr(start, m_pos - start);
    out = real ? JsonValue::MakeReal(text) : JsonValue::MakeInteger(text);
    return true;
  }

  bool ScanDigits() {
    const std::size_t start = m_pos;
    while (!AtEnd() && IsDigit(Cur())) ++m_pos;
    return m_pos > start;
  }

  // true, false and null in any letter case; any other word is an error.
  bool ParseWord(JsonValue& out) {
    const std::size_t start = m_pos;
    while (!AtEnd() && IsWordChar(Cur())) ++m_pos;
    std::string word;
    for (std::size_t i = start; i < m_pos; ++i) word += Lower(m_text[i]);
    if (word == "true") {
      out = JsonValue::MakeBool(true);
    } else if (word == "false") {
      out = JsonValue::MakeBool(false);
    } else if (word == "null") {
      out = JsonValue::MakeNull();
    } else {
      std::string shown = m_text.substr(start, std::min<std::size_t>(m_pos - start, 24));
      Error(start, "unknown word '" + shown + "'");
      return false;
    }
    return true;
  }

  const std::string& m_text;
  std::vector<std::string>& m_errors;
  std::size_t m_pos = 0;
  bool m_stop = false;  // error limit reached, or nesting too deep
};

}  // namespace

bool JsonReader::Parse(const std::string& utf8, JsonValue& root) {
  m_errors.clear();
  root = JsonValue();
  Parser parser(utf8, m_errors);
  parser.ParseDocument(root);
  return m_errors.empty();
}
