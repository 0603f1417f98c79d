#include "os/files/StartupLocations.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

wxString KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  wxString out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)) && raw) out = wxString(raw);
  CoTaskMemFree(raw);
  return out;
}

// The full path, "\" separated, in lower case: Windows names compare so.
wxString Normal(const wxString& path) {
  wxString in = path;
  in.Replace("/", "\\");
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(in.wc_str(), MAX_PATH * 4, buffer, nullptr);
  wxString out = n > 0 && n < MAX_PATH * 4 ? wxString(buffer, n) : in;
  while (out.length() > 3 && out.EndsWith("\\")) out.RemoveLast();
  return out.Lower();
}

}  // namespace

std::vector<wxString> StartupLocations::Folders() {
  std::vector<wxString> folders;
  const wxString documents = KnownFolder(FOLDERID_Documents);
  for (const wxString& folder :
       {KnownFolder(FOLDERID_Startup), KnownFolder(FOLDERID_CommonStartup),
        documents.empty() ? wxString() : documents + "\\WindowsPowerShell",
        documents.empty() ? wxString() : documents + "\\PowerShell"})
    if (!folder.empty()) folders.push_back(folder);
  return folders;
}

bool StartupLocations::Holds(const wxString& path) {
  const wxString target = Normal(path);
  for (const wxString& folder : Folders()) {
    const wxString base = Normal(folder);
    if (target == base || target.StartsWith(base + "\\")) return true;
  }
  return false;
}
