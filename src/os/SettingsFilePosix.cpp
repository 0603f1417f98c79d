#include "os/SettingsFile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

}  // namespace

std::string SettingsFilePath() {
  const std::string config = ConfigDir();
  if (config.empty()) return std::string();
  return config + "/quendal/QuenDL5.conf";
}

bool EnsureSettingsFolder() {
  const std::string file = SettingsFilePath();
  if (file.empty()) return false;
  return MakeDirs(file.substr(0, file.find_last_of('/')));
}
