#include "os/desktop/FileManager.h"

#include <sys/stat.h>

#include <wx/utils.h>

bool FileManager::ShowFolder(const wxString& folder) {
  // The default application of anything but a folder may be the thing itself.
  struct stat st {};
  if (::stat(folder.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return wxLaunchDefaultApplication(folder);
}
