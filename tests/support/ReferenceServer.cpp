#include "support/ReferenceServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}
}  // namespace

ReferenceServer::ReferenceServer(const std::vector<std::string>& extra) {
  char templ[] = "/tmp/quen-server-test-XXXXXX";
  const char* made = ::mkdtemp(templ);
  if (!made) return;
  dir = made;
  store = dir + "/store";
  fs::create_directories(store);
  const char* bin = std::getenv("QUEN_BINARY_DIR");
  const std::string program = std::string(bin ? bin : ".") + "/tools/quen-server/quen-server";
  std::vector<std::string> args = {"--port", "0", "--root", store, "--reports",
                                   dir + "/reports.jsonl", "--log", dir + "/requests.jsonl"};
  args.insert(args.end(), extra.begin(), extra.end());
  m_child.SetOutput(ChildProcess::Output::Capture, ChildProcess::Output::Inherit);
  if (!m_child.Start(program, args)) return;
  // Safety limit only: the server prints its address once bound.
  for (int i = 0; i < 400 && m_child.IsRunning(); ++i) {
    const std::string& out = m_child.StdOut();
    const auto at = out.find("listening on ");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      const std::string addr = out.substr(at + 13, out.find('\n', at) - at - 13);
      port = std::stoi(addr.substr(addr.rfind(':') + 1));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

ReferenceServer::~ReferenceServer() {
  m_child.Terminate();
  m_child.Wait(10000);
  if (!dir.empty()) fs::remove_all(dir);
}

std::string ReferenceServer::Url(const std::string& path, const std::string& scheme,
                                 const std::string& host) const {
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

std::vector<std::string> ReferenceServer::ReportLines() const { return Lines(dir + "/reports.jsonl"); }
std::vector<std::string> ReferenceServer::LogLines() const { return Lines(dir + "/requests.jsonl"); }
