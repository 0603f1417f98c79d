// The system's own picture for a kind of file: the shell's icon on Windows,
// the icon theme elsewhere. Callers keep their own cache; each call asks the
// system again.
#pragma once
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>

class SystemFileIcon {
public:
  // The icon of files with this extension (without the dot, any case). A
  // width up to 16 asks for the small icon, anything wider for the large
  // one (32 x 32). False when the system has no icon of its own for it.
  static bool ForExtension(const wxString& extension, const wxSize& size, wxIcon& icon);
  // The icon of a folder of that name.
  static bool ForFolder(const wxString& name, const wxSize& size, wxIcon& icon);
};
