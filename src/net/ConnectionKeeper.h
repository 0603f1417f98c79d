// Keeps connections open between exchanges, one idle connection per server
// at a time per caller that holds it, so a file's requests and reports do
// not each pay a TCP (and TLS) handshake and a fresh slow start.
//
// A server may close an idle kept connection at any time; a request that
// then fails before any byte of its answer was not seen by the server, or
// its answer was lost: the caller sends it once more on a new connection
// (Lease::FailedIdle), and a piece of a file only after asking the server
// where the file stands. A request that is not safe to repeat goes again
// only when the server cannot have read it (Lease::FailedUnread).
//
// An idle connection is closed when its limit passes, by a thread of the
// keeper's own, whether or not anything asks the keeper again.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/string.h>

class HttpConnection;

class ConnectionKeeper {
public:
  // Idle connections kept at most, across servers; the oldest goes first.
  static constexpr std::size_t kMaxIdle = 8;
  // Shorter than the idle limits servers commonly set (Apache's 5 s, nginx's
  // 75 s), so a kept connection is rarely one the server is closing.
  static constexpr std::int64_t kIdleLimitMs = 4000;

  // Whether a lease may take a kept connection. The once-more attempt after
  // a failure on a kept one never does: another exchange may have given one
  // back since the server's idle ones were dropped.
  enum class Reuse { Allowed, Never };
  static Reuse ForAttempt(int attempt) { return attempt == 0 ? Reuse::Allowed : Reuse::Never; }

  // One exchange's connection: a kept one to the URL's server when there is
  // one still usable and reuse is allowed, else a new one. Given back when
  // the lease ends, and kept only when its last answer allows it.
  class Lease {
  public:
    Lease(ConnectionKeeper& keeper, const wxString& url, Reuse reuse = Reuse::Allowed);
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
    // Stricter, for a request that is not safe to repeat (a report): the
    // exchange failed on a kept connection that was found closed or reset
    // before the request's last byte was written, so the server cannot have
    // read it. The server's other idle connections go as well.
    bool FailedUnread();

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
  // The keeper's thread: closes each idle connection when its limit passes.
  void Sweep();
  static std::int64_t NowMs();

  std::mutex m_lock;
  std::deque<Idle> m_idle;  // oldest first
  std::condition_variable m_changed;
  bool m_ending = false;
  // Started with the first connection kept.
  std::thread m_sweeper;
};
