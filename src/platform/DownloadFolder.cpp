#include "platform/DownloadFolder.h"

#include <wx/utils.h>

#include "os/desktop/RememberedFolder.h"
#include "os/files/SystemPath.h"

wxString DownloadFolderValueName(bool withSuffix) {
  return withSuffix ? wxString("DownFolder_hb_Vela") : wxString("DownFolder_hb");
}

wxString ReadDownloadFolder(bool withSuffix) {
  const wxString name = DownloadFolderValueName(withSuffix);
  wxString folder;
  // A first run leaves the value behind, empty.
  if (!RememberedFolder::Read(name, folder)) {
    folder.clear();
    RememberedFolder::Write(name, wxString());
  }
  if (folder.empty() || !SystemPath::IsFolder(folder)) return wxGetHomeDir();
  return folder;
}

bool WriteDownloadFolder(const wxString& folder, bool withSuffix) {
  return RememberedFolder::Write(DownloadFolderValueName(withSuffix), folder);
}
