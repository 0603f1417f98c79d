// What the download worker asks of its window, from the worker's thread.
// The window answers under its list lock, so the worker always sees a
// whole job's settings and a record as the window holds it.
#pragma once
#include <cstdint>
#include <wx/string.h>

#include "download/DownloadFileRecord.h"
#include "download/DownloadJobSettings.h"

class DownloadWorkerHost {
public:
  // A copy of the record of the first list row that is waiting or stopped;
  // false when there is none.
  virtual bool NextFile(DownloadFileRecord& record) = 0;
  virtual wxString GetSaveFolderForWorker() = 0;
  // EXISTING_ASK, EXISTING_OVERWRITE or EXISTING_RESUME.
  virtual std::int32_t GetExistingFileOptionForWorker() = 0;
  virtual DownloadJobSettings GetJobSettingsForWorker() = 0;
  // The local file at path now holds the record's bytes: a stopped file
  // continues there (a chosen path), or only while the save folder still
  // leads there.
  virtual void KeepSavePath(std::int32_t index, const wxString& path, bool chosen) = 0;

protected:
  ~DownloadWorkerHost() = default;
};
