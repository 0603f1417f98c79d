#include "download/DownloadJob.h"

#include <string>

#include "json/JsonReader.h"

namespace {

wxString Text(const JsonValue& v) {
  const std::string s = v.AsText();
  return wxString::FromUTF8(s.data(), s.size());
}

// Leading decimal digits (an optional sign first), as strtoll reads them:
// text without digits gives 0, a value out of range is clamped.
std::int64_t LeadingInteger(const std::string& text, std::int64_t low, std::int64_t high) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    if (!negative && value > (high - d) / 10) return high;
    if (negative && -value < (low + d) / 10) return low;
    value = value * 10 + d;
  }
  return negative ? -value : value;
}

std::int32_t Int32(const JsonValue& v) {
  return static_cast<std::int32_t>(LeadingInteger(v.AsText(), INT32_MIN, INT32_MAX));
}

std::int64_t Int64(const JsonValue& v) { return LeadingInteger(v.AsText(), INT64_MIN, INT64_MAX); }

}  // namespace

bool DownloadJob::Parse(const wxString& text, DownloadJob& job) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  JsonValue root;
  JsonReader reader;
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root)) return false;
  if (Text(root["product"]) != "QuenDL") return false;

  DownloadJob parsed;
  // Anything but an array gives the empty element: every key reads "null".
  const JsonValue& p = root["property"][0];
  DownloadJobSettings& s = parsed.settings;
  s.blockSize = Int32(p["DownloadReadBlockSize"]);
  s.fileBufferSize = Int32(p["FileBufferSize"]);
  if (s.blockSize < 1 && s.fileBufferSize > 0) s.blockSize = s.fileBufferSize;
  // The worker cannot read a body in blocks of nothing.
  if (s.blockSize < 1) s.blockSize = DownloadJobSettings::kDefaultBlockSize;
  s.userAgent = Text(p["useragent"]);
  s.useFileSizeQuery = p["UseFileSizeQueryString"].AsBool();
  s.programTitle = Text(p["ProgramTitle"]);
  s.reportUrl = Text(p["DownloadCompleteURL"]);
  s.autoClose = p["VelaAutoClose"].AsBool();
  s.closeMode = Int32(p["VelaCloseMode"]);
  s.setFolder = Text(p["SetFolder"]);

  const JsonValue& files = root["files"];
  if (files.IsArray()) {
    for (std::size_t i = 0; i < files.Size(); ++i) {
      const JsonValue& f = files[i];
      DownloadJobFile file;
      file.url = Text(f["url"]);
      file.name = Text(f["name"]);
      file.size = Int64(f["size"]);
      file.cookie = Text(f["cookie"]);
      file.charset = Text(f["charset"]);
      parsed.files.push_back(file);
    }
  }
  job = std::move(parsed);
  return true;
}

wxString DownloadJob::DisplayName(const wxString& name) {
  const std::size_t at = name.find_last_of("/\\");
  return at == wxString::npos ? name : name.Mid(at + 1);
}
