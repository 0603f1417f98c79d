#include "os/files/FreeSpace.h"

#include <windows.h>

#include "os/files/SystemPath.h"

std::int64_t FreeSpace::Of(const wxString& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(SystemPath::Of(folder).wc_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<std::int64_t>(available.QuadPart);
}
