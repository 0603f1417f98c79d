#include "os/shared/EndpointFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool PreparePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  // Someone else's folder, or one others may write into, could hold a
  // planted socket or lock file.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool FindEndpointFolder(std::string& folder) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    folder = xdg;
    return true;
  }
  const std::string path = "/tmp/quendal-" + std::to_string(getuid());
  if (!PreparePrivateFolder(path)) {
    folder.clear();
    return false;
  }
  folder = path;
  return true;
}
