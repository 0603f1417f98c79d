// Where this user's local endpoints live on a system that names them by
// path: the broker's presence lock and pipe, a tool's single-instance lock.
// Windows names such objects in its object namespace and needs no folder.
#pragma once
#include <string>

// True with the folder: $XDG_RUNTIME_DIR when set; otherwise
// /tmp/quendal-UID, created 0700 when missing. False when that folder
// exists but belongs to another user or is open to others. Windows: true
// with the empty text.
bool FindEndpointFolder(std::string& folder);

// Creates `path` private to this user when missing (its parent must exist),
// then returns true only when it is a real folder (a link is not followed)
// that belongs to this user and nobody else may use.
bool PreparePrivateFolder(const std::string& path);
