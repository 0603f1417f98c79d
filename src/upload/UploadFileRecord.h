// One file of an upload job, and what the server answered about it.
#pragma once
#include <array>

#include <wx/string.h>

#include "window/TransferRecord.h"

// The texts of the server's last accepted answer for a file, in this order:
// code, file offset, progress, session, index, source file name, saved file
// name, file size, folder, client path, save path.
struct UploadFileResult {
  static constexpr int kFieldCount = 11;
  // The answer tag each text comes from, in the order above.
  static constexpr std::array<const char*, kFieldCount> kTags = {
      "code", "file_offset", "file_progress", "file_session", "file_index", "file_origfilename",
      "file_savefilename", "file_filesize", "file_folder", "file_clientpath", "file_savepath"};
  std::array<wxString, kFieldCount> texts;
};

// index, status, size and done (bytes sent) come from TransferRecord.
struct UploadFileRecord : TransferRecord {
  wxString url;         // the job entry's page; base of a relative action
  wxString action;      // the upload target
  wxString path;        // full local path
  wxString cookie;
  wxString charset;
  wxString serverName;  // empty until the first getFileInfo answer
  wxString targetPath;  // sent as _folder
  UploadFileResult result;
};
