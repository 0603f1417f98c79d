#include "FormText.h"

#include "JsonLog.h"

FormText::FormText(const Pairs& fields, const std::string& extra, const std::string& legacy) {
  std::string all = extra;
  for (const auto& f : fields) all += f.first + f.second;
  utf8_ = JsonLog::IsUtf8(all);
  legacy_ = legacy;
  charset_ = utf8_ ? "UTF-8" : legacy;
  if (!utf8_) JsonLog::ToUtf8(all, legacy, &charset_);
}

std::string FormText::operator()(const std::string& bytes) const {
  if (utf8_) return bytes;
  std::string used;
  return JsonLog::ToUtf8(bytes, legacy_, &used);
}

std::string FormText::FieldsJson(const Pairs& fields) const {
  Pairs out;
  for (const auto& f : fields) out.emplace_back((*this)(f.first), (*this)(f.second));
  return JsonLog::Pairs(out);
}
