#include "upload/UploadJob.h"

#include <algorithm>
#include <string>

#include "hostlink/JobValue.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "window/TransferWorker.h"


wxString UploadJob::DisplayName(const wxString& path) { return path.AfterLast('/').AfterLast('\\'); }

bool UploadJob::ReadResume(const wxString& text) {
  wxString upper = text.Upper();
  upper.Trim(true);
  return upper.Left(4) == "TRUE";
}

bool UploadJob::Parse(const wxString& text) {
  refusal = JobLimitBreach::TooLong;
  if (text.length() > JobLimits::kMaxJobChars) return false;
  refusal = JobLimitBreach::NotAJob;
  const wxScopedCharBuffer utf8 = text.utf8_str();
  JsonValue root;
  JsonReader reader;
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root)) return false;
  if (JobText(root["product"]) != kProduct) return false;
  refusal = JobLimitBreach::TooManyFiles;
  if (root["files"].Size() > JobLimits::kMaxFiles || root["PostDatas"].Size() > JobLimits::kMaxPostFields)
    return false;
  // Every text is read through here: one too long refuses the job.
  bool tooLong = false;
  const auto JobText = [&tooLong](const JsonValue& value) {
    wxString read = ::JobText(value);
    if (read.length() > JobLimits::kMaxFieldChars) tooLong = true;
    return read;
  };

  // A "property" that is not an array reads as an empty element.
  const JsonValue& property = root["property"][std::size_t{0}];
  UploadJobSettings s;
  s.resume = ReadResume(JobText(property["Resume"]));
  s.pieceSize = JobInt32(property["UploadDataSize"]);
  if (s.pieceSize < 1) s.pieceSize = UploadJobSettings::kDefaultPieceSize;
  s.fileBufferSize = JobInt32(property["FileBufferSize"]);
  if (s.fileBufferSize < 1) s.fileBufferSize = UploadJobSettings::kDefaultFileBufferSize;
  s.userAgent = JobText(property["useragent"]);
  s.programTitle = JobText(property["ProgramTitle"]);
  s.completeUrl = JobText(property["CompleteURL"]);
  s.closeMode = JobInt32(property["VelaCloseMode"]);
  s.concurrentFiles = std::clamp(JobInt32(property["ConcurrentFiles"]), 1, TransferWorker::kMaxConcurrentFiles);
  settings = s;

  files.clear();
  const JsonValue& entries = root["files"];
  for (std::size_t i = 0; i < entries.Size(); ++i) {
    const JsonValue& entry = entries[i];
    UploadFileRecord record;
    record.url = JobText(entry["url"]);
    record.action = JobText(entry["action"]);
    record.path = JobText(entry["path"]);
    record.size = JobInt64(entry["size"]);
    record.cookie = JobText(entry["cookie"]);
    record.charset = JobText(entry["charset"]);
    record.targetPath = JobText(entry["target_path"]);
    record.status = STATUS_WAITING;
    files.push_back(record);
  }

  postData.clear();
  const JsonValue& pairs = root["PostDatas"];
  for (std::size_t i = 0; i < pairs.Size(); ++i)
    postData.emplace_back(JobText(pairs[i]["header"]), JobText(pairs[i]["value"]));
  if (tooLong) {
    refusal = JobLimitBreach::FieldTooLong;
    settings = UploadJobSettings();
    files.clear();
    postData.clear();
    return false;
  }
  refusal = JobLimitBreach::None;
  return true;
}
