// Peers that never answer, for the tests of stops: a TCP server that takes
// a request and stays silent (its accept queue can be filled so that new
// connects hang), and a DNS server on a loopback address that reads queries
// and never answers, put in front of a child process's resolver.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class StalledServer {
public:
  StalledServer();
  ~StalledServer();
  StalledServer(const StalledServer&) = delete;
  StalledServer& operator=(const StalledServer&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // The first connection's request head has arrived.
  bool RequestSeen() const { return m_requestSeen; }
  // Fills the accept queue: from now on a connect to the server hangs
  // unanswered, as with a host that has gone off the network. False when
  // the queue could not be filled.
  bool Clog();

private:
  int m_listener = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_requestSeen{false};
  std::vector<int> m_fillers;
  std::thread m_thread;
};

class SilentDns {
public:
  // UDP and TCP port 53 on address (a 127/8 address); false when either
  // cannot be bound.
  bool Start(const std::string& address);
  const std::string& Address() const { return m_address; }
  // Queries read so far (a TCP connection counts as one).
  int Queries() const { return m_queries; }

private:
  std::string m_address;
  std::atomic<int> m_queries{0};
};

// Runs body in a child process whose /etc/resolv.conf names only a SilentDns
// of its own (a private mount namespace with the file bound over it), so a
// lookup of any name not in /etc/hosts hangs. The body returns "" when all
// went well, else what went wrong.
struct IsolatedRun {
  bool skipped = false;  // namespaces are not available here
  std::string failure;   // empty when the body succeeded; the skip reason when skipped
};
IsolatedRun RunWithSilentDns(const std::function<std::string(SilentDns&)>& body, int limitSec = 60);

// Inside a RunWithSilentDns child: hands a failure to the parent at once, so
// it is reported even when the child then hangs and is killed. Does nothing
// elsewhere.
void ReportEarly(const std::string& failure);
