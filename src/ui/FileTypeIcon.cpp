#include "ui/FileTypeIcon.h"

#include <map>
#include <memory>
#include <utility>
#include <wx/artprov.h>
#include <wx/filename.h>

#include "os/MimeDatabase.h"

namespace {
bool IconByName(const wxString& name, const wxSize& size, wxIcon& icon) {
  if (name.empty()) return false;
  wxIcon found = wxArtProvider::GetIcon(name, wxART_OTHER, size);
  if (!found.IsOk()) return false;
  icon = found;
  return true;
}

bool LookUpIcon(const wxString& ext, bool folder, wxIcon& icon, const wxSize& size);
}  // namespace

bool GetFileTypeIcon(const wxString& fileName, wxIcon& icon, const wxSize& size) {
  const bool folder = fileName.Find('.') == wxNOT_FOUND;
  // The shell matched extensions regardless of case.
  const wxString ext = folder ? wxString() : fileName.AfterLast('.').Lower();
  // The list asks for every visible row on every repaint; the type table
  // lookup is slow enough to remember its answers (GUI thread only).
  // Never freed: icons must not outlive the toolkit at process exit.
  static auto* cache = new std::map<std::pair<wxString, int>, wxIcon>;
  const auto key = std::make_pair(folder ? wxString("/") : "." + ext, size.x * 10000 + size.y);
  auto it = cache->find(key);
  if (it == cache->end()) {
    wxIcon found;
    if (!LookUpIcon(ext, folder, found, size)) found = wxNullIcon;
    it = cache->emplace(key, found).first;
  }
  if (!it->second.IsOk()) return false;
  icon = it->second;
  return true;
}

namespace {
bool LookUpIcon(const wxString& ext, bool folder, wxIcon& icon, const wxSize& size) {
  if (folder) return IconByName("folder", size, icon);
  // The table is shared with the upload worker; the theme is asked only
  // after it is let go.
  MimeDatabase::Entry entry;
  if (MimeDatabase::Find(ext, entry)) {
    wxString name = entry.mimeType;
    name.Replace("/", "-");
    if (IconByName(name, size, icon)) return true;
    // The MIME table names a theme icon (often the type's generic one) as a
    // large file; ask the theme for the same name at the small size.
    if (!entry.iconFile.empty() && IconByName(wxFileName(entry.iconFile).GetName(), size, icon)) return true;
  }
  return IconByName(wxART_NORMAL_FILE, size, icon);
}
}  // namespace
