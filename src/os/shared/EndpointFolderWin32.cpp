#include "os/shared/EndpointFolder.h"

#include <windows.h>

#include "os/WideText.h"

// A new folder inherits the ACL of its parent; under the user's profile
// that keeps it to the user. A junction is not followed.
bool PreparePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return false;
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Mutexes and pipes have names of their own here.
bool FindEndpointFolder(std::string& folder) {
  folder.clear();
  return true;
}
