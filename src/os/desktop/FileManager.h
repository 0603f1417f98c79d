// Showing a folder in the desktop's file manager. The folder is handed over
// as one argument: no command text is built from it, so no character in a
// folder name can run anything.
#pragma once
#include <wx/string.h>

class FileManager {
public:
  // Starts the viewer without waiting for it; false when it could not start
  // or the path is not an existing folder (a program or a document would be
  // run or opened instead).
  static bool ShowFolder(const wxString& folder);
};
