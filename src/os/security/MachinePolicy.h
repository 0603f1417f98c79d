// Lists that an administrator sets for every user of the machine.
#pragma once
#include <string>
#include <vector>

// The texts of a machine-wide policy list, e.g. "Quendal\\Bridge\\AllowedOrigins".
// Windows: every string value of HKEY_LOCAL_MACHINE\SOFTWARE\Policies\KEY
// (values named 1, 2, ... as browsers' list policies are), in UTF-8.
// POSIX: none; the administrator's list is a file the setup installs.
std::vector<std::string> MachinePolicyList(const std::string& key);
