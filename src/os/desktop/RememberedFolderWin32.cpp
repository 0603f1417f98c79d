#include "os/desktop/RememberedFolder.h"

#include <wx/log.h>
#include <wx/msw/registry.h>

namespace {

const wxString kKey = "Software\\quendal\\QuenDL5";

}  // namespace

namespace RememberedFolder {

bool Read(const wxString& name, wxString& value) {
  wxLogNull quiet;
  value.clear();
  wxRegKey key(wxRegKey::HKCU, kKey);
  if (!key.Exists() || !key.HasValue(name)) return false;
  // raw: the text as it was written, nothing expanded.
  if (!key.QueryValue(name, value, true)) {
    value.clear();
    return false;
  }
  return true;
}

// A plain string value (REG_SZ).
bool Write(const wxString& name, const wxString& value) {
  wxLogNull quiet;
  wxRegKey key(wxRegKey::HKCU, kKey);
  if (!key.Exists() && !key.Create(false)) return false;
  return key.SetValue(name, value);
}

wxString Location() { return "HKEY_CURRENT_USER\\" + kKey; }

}  // namespace RememberedFolder
