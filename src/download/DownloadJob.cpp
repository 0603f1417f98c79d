/*
 * Reads a job text into a DownloadJob: size and product checks first, then the settings from the
 * first "property" element and one DownloadJobFile per "files" element, with each text read
 * counted against the field limit. The caller's job is replaced only when all of it passes.
 */
#include "download/DownloadJob.h"

#include <algorithm>
#include <string>

#include "hostlink/JobValue.h"
#include "json/JsonReader.h"
#include "window/TransferWorker.h"


bool DownloadJob::Parse(const wxString& text, DownloadJob& job, JobLimitBreach* why) {
  JobLimitBreach unused;
  // With no why given, the refusals land in a local, so each step can set one without a check.
  // Each is set before its check, so an early return leaves the matching reason.
  JobLimitBreach& refusal = why ? *why : unused;
  refusal = JobLimitBreach::TooLong;
  if (text.length() > JobLimits::kMaxJobChars) return false;
  refusal = JobLimitBreach::NotAJob;
  const wxScopedCharBuffer utf8 = text.utf8_str();
  JsonValue root;
  JsonReader reader;
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root)) return false;
  if (JobText(root["product"]) != "QuenDL") return false;
  refusal = JobLimitBreach::TooManyFiles;
  if (root["files"].Size() > JobLimits::kMaxFiles) return false;
  // Every text is read through here: one too long refuses the job.
  bool tooLong = false;
  const auto JobText = [&tooLong](const JsonValue& value) {
    wxString read = ::JobText(value);
    if (read.length() > JobLimits::kMaxFieldChars) tooLong = true;
    return read;
  };

  DownloadJob parsed;
  // Anything but an array gives the empty element: every key reads "null".
  const JsonValue& p = root["property"][0];
  DownloadJobSettings& s = parsed.settings;
  s.blockSize = JobInt32(p["DownloadReadBlockSize"]);
  s.fileBufferSize = JobInt32(p["FileBufferSize"]);
  // A non-positive block size falls back to the buffer size: block 0 with buffer 32768 gives
  // 32768, and both 0 gives the default below.
  if (s.blockSize < 1 && s.fileBufferSize > 0) s.blockSize = s.fileBufferSize;
  // The worker cannot read a body in blocks of nothing.
  if (s.blockSize < 1) s.blockSize = DownloadJobSettings::kDefaultBlockSize;
  s.userAgent = JobText(p["useragent"]);
  s.useFileSizeQuery = p["UseFileSizeQueryString"].AsBool();
  s.programTitle = JobText(p["ProgramTitle"]);
  s.reportUrl = JobText(p["DownloadCompleteURL"]);
  s.autoClose = p["VelaAutoClose"].AsBool();
  s.closeMode = JobInt32(p["VelaCloseMode"]);
  s.setFolder = JobText(p["SetFolder"]);
  // Zero or negative counts become 1, and counts above the worker's limit become that limit.
  s.concurrentFiles = std::clamp(JobInt32(p["ConcurrentFiles"]), 1, TransferWorker::kMaxConcurrentFiles);

  const JsonValue& files = root["files"];
  if (files.IsArray()) {
    for (std::size_t i = 0; i < files.Size(); ++i) {
      const JsonValue& f = files[i];
      DownloadJobFile file;
      file.url = JobText(f["url"]);
      file.name = JobText(f["name"]);
      file.size = JobInt64(f["size"]);
      file.cookie = JobText(f["cookie"]);
      file.charset = JobText(f["charset"]);
      parsed.files.push_back(file);
    }
  }
  // Checked once after every read, so one long field anywhere refuses the whole job and the
  // caller's job stays as it was.
  if (tooLong) {
    refusal = JobLimitBreach::FieldTooLong;
    return false;
  }
  refusal = JobLimitBreach::None;
  job = std::move(parsed);
  return true;
}

// Example: "a/b\c.txt" gives "c.txt". A name with no separator comes back whole, and one ending in
// a separator gives an empty name.
wxString DownloadJob::DisplayName(const wxString& name) {
  const std::size_t at = name.find_last_of("/\\");
  return at == wxString::npos ? name : name.Mid(at + 1);
}
