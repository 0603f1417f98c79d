#include "os/desktop/RememberedFolder.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <wx/fileconf.h>
#include <wx/log.h>

namespace {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw {};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return std::string();
}

std::string ConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return xdg;
  const std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/.config";
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for every folder it creates.
bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsDir(path);
}

std::string SettingsFilePath() {
  const std::string config = ConfigDir();
  if (config.empty()) return std::string();
  return config + "/quendal/QuenDL5.conf";
}

// The values sit at the root of the file, as they sit directly in their key.
wxString EntryPath(const wxString& name) { return "/" + name; }

std::unique_ptr<wxFileConfig> OpenSettings() {
  const std::string file = SettingsFilePath();
  if (file.empty()) return nullptr;
  // The path is absolute already; "relative" only keeps wxFileConfig from
  // asking the application object for a standard folder.
  auto config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString,
                                               wxString::FromUTF8(file), wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
  // The texts are written as they are: no $VAR expansion on read.
  config->SetExpandEnvVars(false);
  config->SetUmask(0077);
  return config;
}

}  // namespace

namespace RememberedFolder {

bool Read(const wxString& name, wxString& value) {
  // A settings file that cannot be read shows no message box.
  wxLogNull quiet;
  std::unique_ptr<wxFileConfig> config = OpenSettings();
  if (!config || !config->Read(EntryPath(name), &value)) {
    value.clear();
    // wxFileConfig never makes folders; without one it must stay clean, or
    // its destructor would try to write.
    return false;
  }
  return true;
}

bool Write(const wxString& name, const wxString& value) {
  wxLogNull quiet;
  const std::string file = SettingsFilePath();
  if (file.empty() || !MakeDirs(file.substr(0, file.find_last_of('/')))) return false;
  std::unique_ptr<wxFileConfig> config = OpenSettings();
  if (!config) return false;
  return config->Write(EntryPath(name), value) && config->Flush();
}

wxString Location() { return wxString::FromUTF8(SettingsFilePath()); }

}  // namespace RememberedFolder
