// tools/quen-server on a free port of 127.0.0.1 for a test, with a fresh
// folder holding its upload store, report log and request log.
#pragma once
#include <string>
#include <vector>

#include "os/processes/ChildProcess.h"

class ReferenceServer {
public:
  // extra: further switches (--files DIR, --cert/--key, --cut-random N ...).
  explicit ReferenceServer(const std::vector<std::string>& extra = {});
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  bool IsUp() const { return port > 0; }
  std::string Url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const;
  // The report page's and the request log's JSON lines so far.
  std::vector<std::string> ReportLines() const;
  std::vector<std::string> LogLines() const;
  // The server's process, for a test that pauses it to stand for a peer
  // that stops reading.
  int Pid() const { return m_child.Pid(); }

  std::string dir;    // the test's folder; removed at the end
  std::string store;  // dir + "/store": the upload store (--root)
  int port = 0;

private:
  ChildProcess m_child;
};
