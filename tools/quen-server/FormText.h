// Converts every text of one request with one charset: the whole form is
// UTF-8, or it is in the legacy charset.
#pragma once

#include <string>
#include <utility>
#include <vector>

class FormText {
public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // `extra` holds texts of the request besides the fields (file names).
  FormText(const Pairs& fields, const std::string& extra, const std::string& legacy);
  std::string operator()(const std::string& bytes) const;
  const std::string& Charset() const { return charset_; }
  // JSON array of the fields as [name, value] pairs, converted.
  std::string FieldsJson(const Pairs& fields) const;

private:
  bool utf8_ = true;
  std::string legacy_;
  std::string charset_;
};
