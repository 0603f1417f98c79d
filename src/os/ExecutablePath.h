// Where the running program's own file is.
#pragma once
#include <string>

// The absolute path of the running executable; empty when unknown.
std::string ExecutablePath();
// Its folder, without a trailing slash; empty when unknown.
std::string ExecutableDir();
