#include "SystemHost.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>

#include "os/processes/ChildProcess.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path FreshHome() {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / ("quen-system-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

HostResult RunHost(const std::vector<std::string>& args) {
  const auto home = FreshHome();
  std::vector<std::string> all = {"--home", home.string(), "--timeout", "20000"};
  const std::string module = Env("QUEN_MODULE");
  if (!module.empty()) all.insert(all.end(), {"--module", module});
  all.insert(all.end(), args.begin(), args.end());

  ChildProcess host;
  // Its own group: a run that hangs is ended together with its module.
  host.SetOwnProcessGroup(true);
  HostResult r;
  if (!ChildProcess::Run(host, Env("QUEN_HOST"), all, 120000)) {
    r.status = host.Started() ? "time limit" : "not started: " + host.ErrorText();
  } else {
    r.status = host.StatusText();
  }
  r.out = host.StdOut();
  r.err = host.StdErr();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return r;
}

std::string MatchLines(const std::string& out, const std::vector<std::string>& patterns) {
  const auto lines = Lines(out);
  std::size_t at = 0;
  for (const auto& p : patterns) {
    const std::regex re(p);
    while (at < lines.size() && !std::regex_match(lines[at], re)) ++at;
    if (at == lines.size()) return "no line /" + p + "/ (in order) in:\n" + out;
    ++at;
  }
  return "";
}

std::string RejectLine(const std::string& out, const std::string& pattern) {
  const std::regex re(pattern);
  for (const auto& line : Lines(out))
    if (std::regex_match(line, re)) return "unexpected line \"" + line + "\" in:\n" + out;
  return "";
}
