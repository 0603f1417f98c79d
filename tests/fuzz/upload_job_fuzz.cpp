// Upload job texts as a host (or anything writing into its channel) may
// send them. A text that is refused changes nothing; one that is taken gives
// usable sizes and waiting files, and what it gives, written back as a job,
// reads back the same: no value is lost or bent on the way in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <wx/init.h>

#include "FuzzText.h"
#include "hostlink/TransferCodes.h"
#include "upload/UploadJob.h"

using fuzztext::Number;
using fuzztext::Quote;

namespace {

// Writes a taken job back as job text. Resume is quoted as "true" or "false". The piece size and
// close mode are bare numbers. The buffer size and each file's size are quoted numbers. Files and
// post data keep their order, with a comma before every element but the first.
wxString Written(const UploadJob& job) {
  const UploadJobSettings& s = job.settings;
  wxString text = "{\"product\":\"QuenUL\",\"property\":[{";
  text += "\"Resume\":" + Quote(s.resume ? "true" : "false");
  text += ",\"UploadDataSize\":" + Number(s.pieceSize);
  text += ",\"FileBufferSize\":" + Quote(Number(s.fileBufferSize));
  text += ",\"useragent\":" + Quote(s.userAgent);
  text += ",\"ProgramTitle\":" + Quote(s.programTitle);
  text += ",\"CompleteURL\":" + Quote(s.completeUrl);
  text += ",\"VelaCloseMode\":" + Number(s.closeMode);
  text += "}],\"files\":[";
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const UploadFileRecord& f = job.files[i];
    if (i) text += ",";
    text += "{\"url\":" + Quote(f.url) + ",\"action\":" + Quote(f.action) + ",\"path\":" + Quote(f.path) +
            ",\"size\":" + Quote(Number(f.size)) + ",\"cookie\":" + Quote(f.cookie) +
            ",\"charset\":" + Quote(f.charset) + ",\"target_path\":" + Quote(f.targetPath) + "}";
  }
  text += "],\"PostDatas\":[";
  for (std::size_t i = 0; i < job.postData.size(); ++i) {
    if (i) text += ",";
    text += "{\"header\":" + Quote(job.postData[i].first) + ",\"value\":" + Quote(job.postData[i].second) + "}";
  }
  return text + "]}";
}

// Compares every field that Written carries, plus each file's status and done count. A file with
// any server name on either side makes the jobs differ, so a parse must leave that field empty.
bool Same(const UploadJob& a, const UploadJob& b) {
  const UploadJobSettings &s = a.settings, &t = b.settings;
  if (s.resume != t.resume || s.pieceSize != t.pieceSize || s.fileBufferSize != t.fileBufferSize ||
      s.userAgent != t.userAgent || s.programTitle != t.programTitle || s.completeUrl != t.completeUrl ||
      s.closeMode != t.closeMode || a.files.size() != b.files.size() || a.postData != b.postData)
    return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    const UploadFileRecord &f = a.files[i], &g = b.files[i];
    if (f.url != g.url || f.action != g.action || f.path != g.path || f.size != g.size ||
        f.cookie != g.cookie || f.charset != g.charset || f.targetPath != g.targetPath ||
        f.status != g.status || f.done != g.done || !f.serverName.empty() || !g.serverName.empty())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static wxInitializer wx;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const wxString text = fuzztext::JobText(data, size);

  // The job starts with values a parse would not give (title "before", piece size 7, one post
  // pair, one file), so a refused text that touches anything shows up against the copy in before.
  UploadJob job;
  job.settings.programTitle = "before";
  job.settings.pieceSize = 7;
  job.postData.emplace_back("kept", "as is");
  UploadFileRecord earlier;
  earlier.path = "earlier";
  job.files.push_back(earlier);
  const UploadJob before = job;

  if (!job.Parse(text)) {
    // A refused text must leave every field, lists included, exactly as it was.
    if (!Same(job, before) || job.settings.pieceSize != 7) std::abort();
    return 0;
  }
  const UploadJobSettings& s = job.settings;
  // A taken job's sizes must be usable as divisors and buffer lengths, so at least 1.
  if (s.pieceSize < 1 || s.fileBufferSize < 1) std::abort();
  for (const UploadFileRecord& f : job.files) {
    // Every file comes in waiting, with nothing done, and its shown name holds no separator and is
    // a tail of its path.
    if (f.status != STATUS_WAITING || f.done != 0) std::abort();
    const wxString shown = UploadJob::DisplayName(f.path);
    if (shown.find_first_of("/\\") != wxString::npos || !f.path.EndsWith(shown)) std::abort();
  }

  UploadJob again;
  // The parsed job, written again and parsed into a fresh job, must match field for field.
  if (!again.Parse(Written(job)) || !Same(job, again)) std::abort();
  return 0;
}
