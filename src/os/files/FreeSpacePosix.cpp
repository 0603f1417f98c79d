#include "os/files/FreeSpace.h"

#include <sys/statvfs.h>

std::int64_t FreeSpace::Of(const wxString& folder) {
  struct statvfs info {};
  if (::statvfs(folder.fn_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}
