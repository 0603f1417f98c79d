// What the upload worker needs of its window, and all it may touch there.
// Each operation takes the window's list lock for its own duration. The
// window implements it; tests give the worker a host without a window.
#pragma once
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "upload/UploadFileRecord.h"

// The settings a worker reads at each request.
struct UploadRequestSettings {
  bool resume = false;
  wxString userAgent;
};

class UploadWorkerHost {
public:
  // Copies into record (all fields but the result) the first file, in the
  // list's row order (as moved up and down), that is waiting or stopped, not
  // held for the user's next Start and not among `settled` (the files this worker has finished with). A file
  // still shown as moving belongs to a stopped worker whose last row is not
  // yet applied: it is handed out as stopped. False when no file is left.
  virtual bool NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) = 0;
  // The window's record with the record's index gets the name / the result.
  virtual void SetServerName(const UploadFileRecord& record, const wxString& name) = 0;
  virtual void SetResult(const UploadFileRecord& record, const UploadFileResult& result) = 0;
  // The extra form fields and the request settings of the job with that
  // number (a record's job): a file goes as the job that brought it said.
  virtual std::vector<std::pair<wxString, wxString>> GetPostData(std::int32_t job) = 0;
  virtual UploadRequestSettings GetRequestSettings(std::int32_t job) = 0;

protected:
  ~UploadWorkerHost() = default;
};
