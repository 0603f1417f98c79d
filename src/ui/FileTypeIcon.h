// The file-type icon for a file name, from the system (SystemFileIcon).
#pragma once
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>

// A name without "." gets the folder icon; otherwise the icon of the
// extension, else the toolkit's generic file icon. 16 x 16 unless another
// size is asked for (the existing-file dialog wants 32 x 32).
bool GetFileTypeIcon(const wxString& fileName, wxIcon& icon, const wxSize& size = wxSize(16, 16));
