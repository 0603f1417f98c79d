#include "app/CheckModuleVersion.h"

#include <vector>

#include "hostlink/HostLink.h"

const char* const MODULE_VERSION = "1.0.0.13";

namespace {
std::vector<wxString> SplitAtPoints(const wxString& text) {
  std::vector<wxString> parts(1);
  for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
    if (*it == '.')
      parts.emplace_back();
    else
      parts.back() += *it;
  }
  return parts;
}
}  // namespace

bool CheckModuleVersion(const wxString& moduleVersion, const wxString& requestedVersion) {
  const std::vector<wxString> mine = SplitAtPoints(moduleVersion);
  const std::vector<wxString> wanted = SplitAtPoints(requestedVersion);
  if (mine.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    // Each position on its own: a greater earlier part excuses nothing.
    if (ParseLeadingInteger(mine[i]) < ParseLeadingInteger(wanted[i])) return false;
  }
  return true;
}
