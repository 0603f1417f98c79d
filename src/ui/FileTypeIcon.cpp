#include "ui/FileTypeIcon.h"

#include <map>
#include <utility>
#include <wx/artprov.h>

#include "os/desktop/SystemFileIcon.h"

namespace {
bool LookUpIcon(const wxString& fileName, const wxString& ext, bool folder, wxIcon& icon, const wxSize& size) {
  if (folder) return SystemFileIcon::ForFolder(fileName, size, icon);
  if (SystemFileIcon::ForExtension(ext, size, icon)) return true;
  wxIcon generic = wxArtProvider::GetIcon(wxART_NORMAL_FILE, wxART_OTHER, size);
  if (!generic.IsOk()) return false;
  icon = generic;
  return true;
}
}  // namespace

bool GetFileTypeIcon(const wxString& fileName, wxIcon& icon, const wxSize& size) {
  const bool folder = fileName.Find('.') == wxNOT_FOUND;
  // The shell matched extensions regardless of case.
  const wxString ext = folder ? wxString() : fileName.AfterLast('.').Lower();
  // The list asks for every visible row on every repaint; the system's
  // lookup is slow enough to remember its answers (GUI thread only).
  // Never freed: icons must not outlive the toolkit at process exit.
  static auto* cache = new std::map<std::pair<wxString, int>, wxIcon>;
  const auto key = std::make_pair(folder ? wxString("/") : "." + ext, size.x * 10000 + size.y);
  auto it = cache->find(key);
  if (it == cache->end()) {
    wxIcon found;
    if (!LookUpIcon(fileName, ext, folder, found, size)) found = wxNullIcon;
    it = cache->emplace(key, found).first;
  }
  if (!it->second.IsOk()) return false;
  icon = it->second;
  return true;
}
