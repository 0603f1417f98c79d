// Character-set converters by the names that jobs carry.
#pragma once
#include <memory>
#include <string>
#include <wx/strconv.h>
#include <wx/string.h>

class Charset {
public:
  // "Default", an empty name or a name the converter does not know gives the
  // charset of the process locale; "EUC-KR" converts as CP949, its superset.
  static std::unique_ptr<wxMBConv> ForName(const wxString& name);
  // The charset of the process locale.
  static std::unique_ptr<wxMBConv> System();

  // Text to bytes without a terminating NUL; ok is false when a character
  // cannot be converted (the result is then empty).
  static std::string ToBytes(const wxString& text, const wxMBConv& conv, bool* ok = nullptr);
  // Bytes to text; empty text when they are not valid in the charset.
  static wxString FromBytes(const char* data, std::size_t length, const wxMBConv& conv);
  static wxString FromBytes(const std::string& bytes, const wxMBConv& conv) {
    return FromBytes(bytes.data(), bytes.size(), conv);
  }
};
