#include "platform/NetworkDrives.h"

#include "os/files/NetworkDriveTable.h"

void ListNetworkDrives(NetworkDriveList& list) {
  list.clear();
  for (const NetworkDriveTable::Entry& e : NetworkDriveTable::Connected())
    list.push_back({e.localName, e.remoteName});
}

wxString ToNetworkPath(const wxString& path, const NetworkDriveList& list) {
  const int slash = path.Find('\\');
  const wxString drive = slash == wxNOT_FOUND ? path : path.Left(static_cast<size_t>(slash));
  const wxString rest = slash == wxNOT_FOUND ? wxString() : path.Mid(static_cast<size_t>(slash) + 1);
  if (drive.empty()) return path;
  for (const NetworkDrive& d : list) {
    if (d.localName == drive) return d.remoteName + "\\" + rest;
  }
  return path;
}
