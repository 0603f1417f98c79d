// Where a path really leads: a symbolic link (or a junction on Windows), in
// any of its folders, is followed to its end.
#pragma once
#include <wx/string.h>

class LinkTarget {
public:
  // The final path, absolute; the path itself when nothing can be resolved
  // (it does not exist, or the system cannot tell).
  static wxString Of(const wxString& path);
};
