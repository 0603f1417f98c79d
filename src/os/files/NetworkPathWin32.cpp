#include "os/files/NetworkPath.h"

#include <windows.h>

#include <vector>

bool NetworkPath::IsNetwork(const wxString& path) {
  wxString p = path;
  p.Replace("/", "\\");
  // "\\server\share", "\\?\UNC\server\share": a share by name.
  if (p.StartsWith("\\\\")) return !p.StartsWith("\\\\?\\") || p.Upper().StartsWith("\\\\?\\UNC\\");
  // A drive letter mapped to a share, or a mount point that leads to one.
  std::vector<wchar_t> volume(MAX_PATH + 1);
  if (!GetVolumePathNameW(p.wc_str(), volume.data(), MAX_PATH)) {
    if (p.length() < 2 || p[1] != ':') return false;
    const wxString root = p.Left(2) + "\\";
    return GetDriveTypeW(root.wc_str()) == DRIVE_REMOTE;
  }
  return GetDriveTypeW(volume.data()) == DRIVE_REMOTE;
}
