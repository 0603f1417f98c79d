#include "os/files/StartupLocations.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdlib>

#include <wx/tokenzr.h>

namespace {

wxString Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? wxString::FromUTF8(value) : wxString();
}

// The path with its longest existing head resolved (links, "..", "."): a
// folder that is a link to ~/.config still leads there.
wxString Resolved(const wxString& path) {
  if (!path.StartsWith("/")) return path;
  wxString head = path;
  wxString tail;
  for (;;) {
    char buffer[PATH_MAX];
    if (::realpath(head.fn_str(), buffer)) {
      wxString out = wxString::FromUTF8(buffer);
      if (!tail.empty()) out += (out.EndsWith("/") ? "" : "/") + tail;
      return out;
    }
    // "/" always resolves, so this ends.
    const std::size_t at = head.find_last_of('/');
    const wxString last = head.Mid(at + 1);
    if (!last.empty()) tail = tail.empty() ? last : last + "/" + tail;
    head = at == 0 ? wxString("/") : head.Left(at);
  }
}

bool Below(const wxString& path, const wxString& folder) {
  if (folder.empty()) return false;
  wxString base = folder;
  while (base.length() > 1 && base.EndsWith("/")) base.RemoveLast();
  return path == base || path.StartsWith(base == "/" ? base : base + "/");
}

}  // namespace

std::vector<wxString> StartupLocations::Folders() {
  std::vector<wxString> folders;
  wxString config = Env("XDG_CONFIG_HOME");
  const wxString home = Env("HOME");
  if (config.empty() || !config.StartsWith("/")) config = home.empty() ? wxString() : home + "/.config";
  if (!config.empty()) {
    folders.push_back(config + "/autostart");
    folders.push_back(config + "/systemd/user");
  }
  wxString systemDirs = Env("XDG_CONFIG_DIRS");
  if (systemDirs.empty()) systemDirs = "/etc/xdg";
  wxStringTokenizer dirs(systemDirs, ":", wxTOKEN_STRTOK);
  while (dirs.HasMoreTokens()) {
    const wxString dir = dirs.GetNextToken();
    if (dir.StartsWith("/")) folders.push_back(dir + "/autostart");
  }
  return folders;
}

bool StartupLocations::Holds(const wxString& path) {
  const wxString resolved = Resolved(path);
  for (const wxString& folder : Folders()) {
    if (Below(path, folder) || Below(resolved, Resolved(folder))) return true;
  }
  return false;
}
