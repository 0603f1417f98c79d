// Keeps connections open between exchanges, one idle connection per server
// at a time per caller that holds it, so a file's requests and reports do
// not each pay a TCP (and TLS) handshake and a fresh slow start.
//
// A server may close an idle kept connection at any time; a request that
// then fails before any byte of its answer was not seen by the server, or
// its answer was lost: the caller sends it once more on a new connection
// (Lease::FailedIdle), and a piece of a file only after asking the server
// where the file stands.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <wx/string.h>

class HttpConnection;

class ConnectionKeeper {
public:
  // Idle connections kept at most, across servers; the oldest goes first.
  static constexpr std::size_t kMaxIdle = 8;
  // Shorter than the idle limits servers commonly set (Apache's 5 s, nginx's
  // 75 s), so a kept connection is rarely one the server is closing.
  static constexpr std::int64_t kIdleLimitMs = 4000;

  // One exchange's connection: a kept one to the URL's server when there is
  // one still usable, else a new one. Given back when the lease ends, and
  // kept only when its last answer allows it.
  class Lease {
  public:
    Lease(ConnectionKeeper& keeper, const wxString& url);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    HttpConnection& operator*() const { return *m_connection; }
    HttpConnection* operator->() const { return m_connection.get(); }
    // Connects a new connection; a kept one is ready as it is.
    bool Open(bool waitReady = true);
    // The exchange failed on a kept connection before any byte of its
    // answer, without a stop: the server had closed it while it was idle.
    // The server's other idle connections go as well, so the next lease
    // connects anew.
    bool FailedIdle();

  private:
    ConnectionKeeper& m_keeper;
    std::string m_key;
    wxString m_url;
    std::unique_ptr<HttpConnection> m_connection;
  };

  ConnectionKeeper();
  ~ConnectionKeeper();
  ConnectionKeeper(const ConnectionKeeper&) = delete;
  ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

  // Closes every idle connection.
  void Clear();
  std::size_t IdleCount();

private:
  struct Idle {
    std::string key;
    std::unique_ptr<HttpConnection> connection;
    std::int64_t sinceMs;
  };

  std::unique_ptr<HttpConnection> Take(const std::string& key);
  void GiveBack(const std::string& key, std::unique_ptr<HttpConnection> connection);
  void DropServer(const std::string& key);
  static std::int64_t NowMs();

  std::mutex m_lock;
  std::deque<Idle> m_idle;  // oldest first
};
