// Where the running program's own file is.
#pragma once
#include <string>

// The absolute path of the running executable; empty when unknown.
std::string ExecutablePath();
// Its folder, without a trailing slash (Windows: backslash folders, UTF-8,
// and a drive's root keeps its backslash, "C:\"); empty when unknown.
std::string ExecutableDir();
