#include "os/files/SystemPath.h"

#include <sys/stat.h>

namespace {

bool StatMode(const wxString& path, mode_t& mode) {
  struct stat st {};
  if (::stat(path.fn_str(), &st) != 0) return false;
  mode = st.st_mode;
  return true;
}

}  // namespace

wxString SystemPath::Of(const wxString& path) { return path; }

std::string SystemPath::Of(const std::string& path) { return path; }

bool SystemPath::IsFile(const wxString& path) {
  mode_t mode = 0;
  return StatMode(path, mode) && S_ISREG(mode);
}

bool SystemPath::IsFolder(const wxString& path) {
  mode_t mode = 0;
  return StatMode(path, mode) && S_ISDIR(mode);
}

bool SystemPath::MakeFolder(const wxString& path) {
  ::mkdir(path.fn_str(), 0777);
  return IsFolder(path);
}

bool SystemPath::FileFacts(const wxString& path, std::int64_t& size, wxDateTime& modified) {
  struct stat st {};
  if (::stat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::int64_t>(st.st_size);
  modified = wxDateTime(static_cast<time_t>(st.st_mtime));
  return true;
}
