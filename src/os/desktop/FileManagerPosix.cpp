#include "os/desktop/FileManager.h"

#include <wx/utils.h>

bool FileManager::ShowFolder(const wxString& folder) { return wxLaunchDefaultApplication(folder); }
