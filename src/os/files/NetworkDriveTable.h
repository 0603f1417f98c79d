// The network drives connected for this user, with the local name each is
// mapped to. Windows: the connected disk resources of every network
// provider; POSIX has no drive letters: always empty.
#pragma once
#include <vector>
#include <wx/string.h>

namespace NetworkDriveTable {

struct Entry {
  wxString localName;   // "Z:"
  wxString remoteName;  // the share mapped to it
};

// In the system's order, only entries with a local name. Empty when the
// table cannot be read.
std::vector<Entry> Connected();

}  // namespace NetworkDriveTable
