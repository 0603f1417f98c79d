// Download job texts as a host (or anything writing into its channel) may
// send them. A text that is refused leaves the job untouched; one that is
// taken gives a usable block size, and what it gives, written back as a
// job, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <wx/init.h>

#include "FuzzText.h"
#include "download/DownloadJob.h"

using fuzztext::Number;
using fuzztext::Quote;

namespace {

// Builds the job layout that Parse reads, from every field it compares. blockSize is written as a
// bare number, fileBufferSize and closeMode as quoted numbers, and the flags as JSON booleans.
// Quote escapes quotes, backslashes and control characters, so any parsed text can be written
// back.
wxString Written(const DownloadJob& job) {
  const DownloadJobSettings& s = job.settings;
  wxString text = "{\"product\":\"QuenDL\",\"property\":[{";
  text += "\"DownloadReadBlockSize\":" + Number(s.blockSize);
  text += ",\"FileBufferSize\":" + Quote(Number(s.fileBufferSize));
  text += ",\"useragent\":" + Quote(s.userAgent);
  text += ",\"UseFileSizeQueryString\":" + wxString(s.useFileSizeQuery ? "true" : "false");
  text += ",\"ProgramTitle\":" + Quote(s.programTitle);
  text += ",\"DownloadCompleteURL\":" + Quote(s.reportUrl);
  text += ",\"VelaAutoClose\":" + wxString(s.autoClose ? "true" : "false");
  text += ",\"VelaCloseMode\":" + Quote(Number(s.closeMode));
  text += ",\"SetFolder\":" + Quote(s.setFolder);
  text += "}],\"files\":[";
  for (std::size_t i = 0; i < job.files.size(); ++i) {
    const DownloadJobFile& f = job.files[i];
    if (i) text += ",";
    text += "{\"url\":" + Quote(f.url) + ",\"name\":" + Quote(f.name) + ",\"size\":" + Number(f.size) +
            ",\"cookie\":" + Quote(f.cookie) + ",\"charset\":" + Quote(f.charset) + "}";
  }
  return text + "]}";
}

// Compares every settings field, then each file in order field by field; a differing file count
// returns false before the loop.
bool Same(const DownloadJob& a, const DownloadJob& b) {
  const DownloadJobSettings &s = a.settings, &t = b.settings;
  if (s.blockSize != t.blockSize || s.fileBufferSize != t.fileBufferSize || s.userAgent != t.userAgent ||
      s.useFileSizeQuery != t.useFileSizeQuery || s.programTitle != t.programTitle ||
      s.reportUrl != t.reportUrl || s.autoClose != t.autoClose || s.closeMode != t.closeMode ||
      s.setFolder != t.setFolder || a.files.size() != b.files.size())
    return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    const DownloadJobFile &f = a.files[i], &g = b.files[i];
    if (f.url != g.url || f.name != g.name || f.size != g.size || f.cookie != g.cookie ||
        f.charset != g.charset)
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
  // The bytes become text the same way the channel would deliver them.
  const wxString text = fuzztext::JobText(data, size);

  DownloadJob job;
  // The job starts with distinctive values (block size 7, folder "before", one file named
  // "earlier"), and a copy is kept. A refused parse that partly wrote into job then shows up as a
  // difference.
  job.settings.blockSize = 7;
  job.settings.setFolder = "before";
  DownloadJobFile earlier;
  earlier.name = "earlier";
  job.files.push_back(earlier);
  const DownloadJob before = job;

  if (!DownloadJob::Parse(text, job)) {
    if (!Same(job, before)) std::abort();
    return 0;
  }
  // An accepted job must have a block size of at least 1.
  if (job.settings.blockSize < 1) std::abort();
  for (const DownloadJobFile& f : job.files) {
    const wxString shown = DownloadJob::DisplayName(f.name);
    if (shown.find_first_of("/\\") != wxString::npos || !f.name.EndsWith(shown)) std::abort();
  }

  DownloadJob again;
  // Writing the parsed job back and parsing it again must succeed and give an equal job.
  if (!DownloadJob::Parse(Written(job), again) || !Same(job, again)) std::abort();
  return 0;
}
