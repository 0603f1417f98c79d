#include "os/files/LinkTarget.h"

#include <limits.h>
#include <stdlib.h>

wxString LinkTarget::Of(const wxString& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.fn_str(), buffer)) return path;
  return wxString::FromUTF8(buffer);
}
