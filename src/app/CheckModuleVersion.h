// Whether the module's interface version satisfies the host's request.
#pragma once
#include <wx/string.h>

// The module's interface version, compared with the host's request.
extern const char* const MODULE_VERSION;

// Both texts split at "."; the counts must match and no module component may
// be less than the requested one at the same position.
bool CheckModuleVersion(const wxString& moduleVersion, const wxString& requestedVersion);
