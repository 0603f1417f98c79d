// Runs quen-host against the real module and checks its KEY=VALUE output.
#pragma once
#include <string>
#include <vector>

struct HostResult {
  std::string status;  // quen-host's exit: "0", "1", "signal N"
  std::string out;
  std::string err;
};

// Runs quen-host with a fresh HOME (the module's single-instance lock lives
// there) and the module of this build; `args` are its options and steps.
HostResult RunHost(const std::vector<std::string>& args);

// Each pattern must match a whole output line, in this order (other lines
// may come between). Empty on success, else what went wrong.
std::string MatchLines(const std::string& out, const std::vector<std::string>& patterns);

// A line that must not occur at all; empty when none matches.
std::string RejectLine(const std::string& out, const std::string& pattern);
