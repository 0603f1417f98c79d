// Whether a path leads to another machine: opening it makes the system
// contact that machine (on Windows with the user's credentials) before a
// single byte is read.
#pragma once
#include <wx/string.h>

class NetworkPath {
public:
  // A share by name ("\\server\share", "//server/share"), a path on a
  // network drive or mount, or a link into one. A path that does not exist
  // yet is judged by its nearest existing folder.
  static bool IsNetwork(const wxString& path);
};
