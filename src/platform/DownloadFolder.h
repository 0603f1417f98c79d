// The download folder the user chose last, kept between runs in
// CONFIG/quendal/QuenDL5.conf (CONFIG: $XDG_CONFIG_HOME or ~/.config).
#pragma once
#include <wx/string.h>

// "DownFolder_hb", with "_Vela" appended when withSuffix (this module always
// passes true).
wxString DownloadFolderValueName(bool withSuffix);

// The remembered folder; the home folder when none is remembered or it no
// longer exists. The first read of a new setting stores it empty, so the
// file always carries the entry after a run. Nothing is reported to the user.
wxString ReadDownloadFolder(bool withSuffix = true);

// Remembers `folder`, making the config folder when missing. False when
// the file cannot be written (the caller has nothing to show for it).
bool WriteDownloadFolder(const wxString& folder, bool withSuffix = true);
