// The places from which the system or the user's shell starts programs by
// themselves: a download never writes there, whatever folder it is saved
// below. POSIX: the XDG autostart folders (the user's and each system
// configuration folder's) and the user's systemd units; Windows: the
// user's and everyone's Startup folders and the PowerShell profile folders.
#pragma once
#include <vector>

#include <wx/string.h>

class StartupLocations {
public:
  // Absolute folders, as the system names them now.
  static std::vector<wxString> Folders();
  // The path is one of them or lies below one (links in its existing part
  // followed; without case on Windows).
  static bool Holds(const wxString& path);
};
