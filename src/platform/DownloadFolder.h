// The download folder the user chose last, kept between runs where the
// system keeps it (os/desktop/RememberedFolder.h: the registry on Windows,
// CONFIG/quendal/QuenDL5.conf elsewhere).
#pragma once
#include <wx/string.h>

// "DownFolder_hb", with "_Vela" appended when withSuffix (this module always
// passes true).
wxString DownloadFolderValueName(bool withSuffix);

// The remembered folder; the home folder when none is remembered or it no
// longer exists. The first read of a new setting stores it empty, so the
// store always carries the value after a run. Nothing is reported to the user.
wxString ReadDownloadFolder(bool withSuffix = true);

// Remembers `folder`, making the store when missing. False when it cannot
// be written (the caller has nothing to show for it).
bool WriteDownloadFolder(const wxString& folder, bool withSuffix = true);
