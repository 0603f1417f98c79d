// Mapped network drives and the network form of a path on one of them,
// as the broker wants it.
#pragma once
#include <vector>
#include <wx/string.h>

struct NetworkDrive {
  wxString localName;   // "Z:"
  wxString remoteName;  // the share mapped to it
};
using NetworkDriveList = std::vector<NetworkDrive>;

// Empties `list` and fills it with the connected network drives that have a
// local name (os/files/NetworkDriveTable.h). Linux has no drive letters: the
// list stays empty.
void ListNetworkDrives(NetworkDriveList& list);

// The path with its drive part (the text before the first backslash, or the
// whole path without one) replaced by the remote name of the first drive
// whose local name matches it exactly (case counts), followed by a
// backslash and the rest. Unchanged when nothing matches or the drive part
// is empty.
wxString ToNetworkPath(const wxString& path, const NetworkDriveList& list);
