// Where the download module keeps the folder the user chose last, between
// runs. Windows: the registry key HKEY_CURRENT_USER\Software\quendal\QuenDL5,
// plain string values. POSIX: the wxFileConfig file
// CONFIG/quendal/QuenDL5.conf (CONFIG: $XDG_CONFIG_HOME, or ~/.config when
// unset), the entries at its root. Nothing is reported to the user.
#pragma once
#include <wx/string.h>

namespace RememberedFolder {

// The value `name`; false when the store or the value is missing or cannot
// be read.
bool Read(const wxString& name, wxString& value);
// Sets the value `name` to `value` as it is, making the store when missing
// (POSIX: its folders with mode 0700, the file 0600). False when it cannot.
bool Write(const wxString& name, const wxString& value);
// Where the values are kept, for people and tests: the file's path, or the
// key's full name. Empty when no home folder is known.
wxString Location();

}  // namespace RememberedFolder
