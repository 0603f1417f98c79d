// What the download worker asks of its window, from the worker's thread.
// The window answers under its list lock, so the worker always sees a
// whole job's settings and a record as the window holds it.
#pragma once
#include <cstdint>
#include <map>

#include <wx/string.h>

#include "download/DownloadFileRecord.h"
#include "download/DownloadJobSettings.h"

// A worker's last posted status of each file it touched, by index: what the
// window shows once it has applied every row the worker posted.
using PostedStatuses = std::map<std::int32_t, std::int32_t>;

class DownloadWorkerHost {
public:
  // A copy of the record of the first list row that is waiting or stopped
  // and not held for the user's next Start, reading a file's status from
  // `posted` where the worker posted one; false when there is none.
  virtual bool NextFile(DownloadFileRecord& record, const PostedStatuses& posted) = 0;
  virtual wxString GetSaveFolderForWorker() = 0;
  // EXISTING_ASK, EXISTING_OVERWRITE or EXISTING_RESUME.
  virtual std::int32_t GetExistingFileOptionForWorker() = 0;
  // The settings of the job with that number (a record's job).
  virtual DownloadJobSettings GetJobSettingsForWorker(std::int32_t job) = 0;
  // The local file at path now holds the record's bytes: a stopped file
  // continues there (a chosen path), or only while the save folder still
  // leads there.
  virtual void KeepSavePath(std::int32_t index, const wxString& path, bool chosen) = 0;
  // The worker refuses the file (refusal: the catalog key of why) and posts
  // it failed next.
  virtual void MarkRefused(std::int32_t /*index*/, const char* /*refusal*/) {}

protected:
  ~DownloadWorkerHost() = default;
};
