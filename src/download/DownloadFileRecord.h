// One file of a download job.
#pragma once
#include <wx/string.h>

#include "window/TransferRecord.h"

// index, status, size and done (bytes received, a resumed part included)
// come from TransferRecord.
struct DownloadFileRecord : TransferRecord {
  wxString url;
  wxString name;      // as the job gives it; may hold sub-folders
  wxString savePath;  // where the file's bytes go; empty until the worker owns a file
  bool savePathChosen = false;  // a "save as" answer: kept when the save folder changes
  wxString cookie;
  wxString charset;   // of the URL; the first file's is the reports' too
};
