#include "os/desktop/SystemFileIcon.h"

#include <wx/artprov.h>
#include <wx/filename.h>

#include "os/desktop/MimeDatabase.h"

namespace {
bool IconByName(const wxString& name, const wxSize& size, wxIcon& icon) {
  if (name.empty()) return false;
  wxIcon found = wxArtProvider::GetIcon(name, wxART_OTHER, size);
  if (!found.IsOk()) return false;
  icon = found;
  return true;
}
}  // namespace

bool SystemFileIcon::ForExtension(const wxString& extension, const wxSize& size, wxIcon& icon) {
  // The table is shared with the upload worker; the theme is asked only
  // after it is let go.
  MimeDatabase::Entry entry;
  if (!MimeDatabase::Find(extension, entry)) return false;
  wxString name = entry.mimeType;
  name.Replace("/", "-");
  if (IconByName(name, size, icon)) return true;
  // The MIME table names a theme icon (often the type's generic one) as a
  // large file; ask the theme for the same name at the small size.
  return !entry.iconFile.empty() && IconByName(wxFileName(entry.iconFile).GetName(), size, icon);
}

bool SystemFileIcon::ForFolder(const wxString&, const wxSize& size, wxIcon& icon) {
  return IconByName("folder", size, icon);
}
