#include "upload/UploadJob.h"

#include <limits>
#include <string>

#include "hostlink/HostLink.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"

namespace {
// The text form of a value: absent keys and null read "null".
wxString Text(const JsonValue& value) {
  const std::string utf8 = value.AsText();
  return wxString::FromUTF8(utf8.data(), utf8.size());
}
}  // namespace

wxString UploadJob::DisplayName(const wxString& path) { return path.AfterLast('/').AfterLast('\\'); }

bool UploadJob::ReadResume(const wxString& text) {
  wxString upper = text.Upper();
  upper.Trim(true);
  return upper.Left(4) == "TRUE";
}

std::int64_t UploadJob::ReadInt64(const wxString& text) {
  return static_cast<std::int64_t>(ParseLeadingInteger(text));
}

std::int32_t UploadJob::ReadInt32(const wxString& text) {
  const long long value = ParseLeadingInteger(text);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

bool UploadJob::Parse(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  JsonValue root;
  JsonReader reader;
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root)) return false;
  if (Text(root["product"]) != kProduct) return false;

  // A "property" that is not an array reads as an empty element.
  const JsonValue& property = root["property"][std::size_t{0}];
  UploadJobSettings s;
  s.resume = ReadResume(Text(property["Resume"]));
  s.pieceSize = ReadInt32(Text(property["UploadDataSize"]));
  if (s.pieceSize < 1) s.pieceSize = UploadJobSettings::kDefaultPieceSize;
  s.fileBufferSize = ReadInt32(Text(property["FileBufferSize"]));
  if (s.fileBufferSize < 1) s.fileBufferSize = UploadJobSettings::kDefaultFileBufferSize;
  s.userAgent = Text(property["useragent"]);
  s.programTitle = Text(property["ProgramTitle"]);
  s.completeUrl = Text(property["CompleteURL"]);
  s.closeMode = ReadInt32(Text(property["VelaCloseMode"]));
  settings = s;

  files.clear();
  const JsonValue& entries = root["files"];
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    const JsonValue& entry = entries[i];
    UploadFileRecord record;
    record.url = Text(entry["url"]);
    record.action = Text(entry["action"]);
    record.path = Text(entry["path"]);
    record.size = ReadInt64(Text(entry["size"]));
    record.cookie = Text(entry["cookie"]);
    record.charset = Text(entry["charset"]);
    record.targetPath = Text(entry["target_path"]);
    record.status = STATUS_WAITING;
    files.push_back(record);
  }

  postData.clear();
  const JsonValue& pairs = root["PostDatas"];
  for (std::size_t i = 0; i < pairs.Size(); ++i)
    postData.emplace_back(Text(pairs[i]["header"]), Text(pairs[i]["value"]));
  return true;
}
