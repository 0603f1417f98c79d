// A download job text read into settings and files, without touching a
// window, so every reading rule can be checked on its own.
#pragma once
#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "download/DownloadJobSettings.h"

struct DownloadJobFile {
  wxString url;
  wxString name;  // as the job gives it; may hold sub-folders
  std::int64_t size = 0;
  wxString cookie;
  wxString charset;
};

class DownloadJob {
public:
  // False (and `job` untouched) when the text does not parse without error
  // or its product is not "QuenDL": such a job is ignored silently.
  static bool Parse(const wxString& text, DownloadJob& job);

  // The last path component of a job name ("/" or "\" separate).
  static wxString DisplayName(const wxString& name);

  DownloadJobSettings settings;
  std::vector<DownloadJobFile> files;
};
