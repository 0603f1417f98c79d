// A download job text read into settings and files, without touching a
// window, so every reading rule can be checked on its own.
#pragma once
#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "download/DownloadJobSettings.h"
#include "hostlink/JobLimits.h"

struct DownloadJobFile {
  wxString url;
  wxString name;  // as the job gives it; may hold sub-folders
  std::int64_t size = 0;
  wxString cookie;
  wxString charset;
};

class DownloadJob {
public:
  // False (and `job` untouched) when the text does not parse without error,
  // its product is not "QuenDL" or it goes past a limit (JobLimits): such a
  // job is ignored whole; `why` (when given) says why.
  static bool Parse(const wxString& text, DownloadJob& job, JobLimitBreach* why = nullptr);

  // The last path component of a job name ("/" or "\" separate).
  static wxString DisplayName(const wxString& name);

  DownloadJobSettings settings;
  std::vector<DownloadJobFile> files;
};
