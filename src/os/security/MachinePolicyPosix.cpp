#include "os/security/MachinePolicy.h"

std::vector<std::string> MachinePolicyList(const std::string&) { return {}; }
