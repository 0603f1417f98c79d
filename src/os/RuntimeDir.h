// The per-user runtime folder for sockets and lock files.
#pragma once
#include <string>

// $XDG_RUNTIME_DIR when set; otherwise /tmp/quendal-UID, created 0700 when
// missing. Returns the empty text when the folder exists but belongs to
// another user or is open to others.
std::string RuntimeDir();

// Creates `path` with mode 0700 when missing (its parent must exist), then
// returns true only when it is a real folder (a symbolic link is not
// followed), owned by this user and closed to group and others.
bool PreparePrivateDir(const std::string& path);
