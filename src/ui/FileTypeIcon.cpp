#include "ui/FileTypeIcon.h"

#include <memory>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/mimetype.h>

namespace {
bool IconByName(const wxString& name, const wxSize& size, wxIcon& icon) {
  if (name.empty()) return false;
  wxIcon found = wxArtProvider::GetIcon(name, wxART_OTHER, size);
  if (!found.IsOk()) return false;
  icon = found;
  return true;
}
}  // namespace

bool GetFileTypeIcon(const wxString& fileName, wxIcon& icon, const wxSize& size) {
  if (fileName.Find('.') == wxNOT_FOUND) return IconByName("folder", size, icon);

  // The shell matched extensions regardless of case.
  const wxString ext = fileName.AfterLast('.').Lower();
  std::unique_ptr<wxFileType> type;
  if (!ext.empty() && wxTheMimeTypesManager)
    type.reset(wxTheMimeTypesManager->GetFileTypeFromExtension(ext));
  if (type) {
    wxString mime;
    if (type->GetMimeType(&mime)) {
      wxString name = mime;
      name.Replace("/", "-");
      if (IconByName(name, size, icon)) return true;
    }
    // The MIME table names a theme icon (often the type's generic one) as a
    // large file; ask the theme for the same name at the small size.
    wxIconLocation location;
    if (type->GetIcon(&location) && location.IsOk() &&
        IconByName(wxFileName(location.GetFileName()).GetName(), size, icon))
      return true;
  }
  return IconByName(wxART_NORMAL_FILE, size, icon);
}
