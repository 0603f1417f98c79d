// The room left on the disk of a folder, for the user that runs us.
#pragma once
#include <cstdint>

#include <wx/string.h>

class FreeSpace {
public:
  // Bytes this user may still write there; -1 when the system cannot tell.
  static std::int64_t Of(const wxString& folder);
};
