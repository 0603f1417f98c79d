#include "os/files/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

wxString FileIdentity::CanonicalPath(const wxString& path) {
  std::string whole(path.utf8_str());
  if (whole.empty() || whole[0] != '/') {
    std::vector<char> here(4096);
    while (!::getcwd(here.data(), here.size())) {
      // Only a longer buffer helps; any other failure leaves the path relative.
      if (here.size() > 1u << 20) break;
      here.resize(here.size() * 2);
    }
    if (here[0] == '/') whole = std::string(here.data()) + "/" + whole;
  }
  std::vector<std::string> kept;
  std::string element;
  for (std::size_t i = 0; i <= whole.size(); ++i) {
    if (i < whole.size() && whole[i] != '/') {
      element += whole[i];
      continue;
    }
    // ".." at the top stays at the top, as the system resolves it.
    if (element == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!element.empty() && element != ".") {
      kept.push_back(element);
    }
    element.clear();
  }
  std::string out;
  for (const std::string& e : kept) out += "/" + e;
  if (out.empty()) out = "/";
  return wxString::FromUTF8(out.data(), out.size());
}

bool FileIdentity::Of(const wxString& path, FileIdentity& identity) {
  struct stat st {};
  if (path.empty() || ::stat(path.utf8_str(), &st) != 0) return false;
  identity.m_volume = static_cast<std::uint64_t>(st.st_dev);
  identity.m_file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}
