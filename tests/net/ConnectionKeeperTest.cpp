// Kept connections against a scripted peer that counts connections: a
// connection is kept only when its answer allows it, a closed idle one is
// never used, and a request whose kept connection turns out closed before
// any answer goes once more on a new one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "net/ConnectionKeeper.h"
#include "net/HttpConnection.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Accepts any number of connections, each served on its own thread by the
// test's handler, which gets the connection's number (from 0) and answers
// its requests until it returns; the connection is closed then.
class CountingPeer {
public:
  using Handler = std::function<void(int connection, PeerConnection&)>;

  explicit CountingPeer(Handler handler) : m_handler(std::move(handler)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listener, 16);
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_accepter = std::thread([this] { Accept(); });
  }
  ~CountingPeer() {
    m_quit = true;
    m_accepter.join();
    for (std::thread& t : m_served) t.join();
    ::close(m_listener);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  int Port() const { return m_port; }
  int Connections() const { return m_count.load(); }

private:
  void Accept() {
    while (!m_quit) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      const int number = m_count++;
      m_served.emplace_back([this, fd, number] {
        PeerConnection conn(fd, nullptr);
        m_handler(number, conn);
        // A reset has closed it already.
        if (conn.Fd() >= 0) ::close(fd);
      });
    }
  }

  Handler m_handler;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_quit{false};
  std::atomic<int> m_count{0};
  std::thread m_accepter;
  std::vector<std::thread> m_served;
};

const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// One GET through the keeper: the body's text, or "(failed)".
std::string Get(ConnectionKeeper::Lease& lease) {
  if (!lease.Open()) return "(failed)";
  if (lease->SendRequestHead(true) != 0 || !lease->ReadFinalResponse()) return "(failed)";
  return U(lease->ReadBody("UTF-8"));
}

std::string Get(ConnectionKeeper& keeper, const std::string& url, bool* reused = nullptr) {
  ConnectionKeeper::Lease lease(keeper, W(url));
  if (reused) *reused = lease->IsReused();
  return Get(lease);
}

}  // namespace

TEST(ConnectionKeeper, KeptOnlyWhenTheAnswerAllowsIt) {
  struct Case {
    const char* name;
    std::string answer;  // to the first request, whose body is "ok" unless empty
    bool kept;
  } cases[] = {
      {"length", kOk, true},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", true},
      {"chunked with a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\n", true},
      {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
      {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false},
      {"close among tokens", "HTTP/1.1 200 OK\r\nconnection: Keep-Alive, CLOSE\r\nContent-Length: 2\r\n\r\nok", false},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false},
      {"body to the close", "HTTP/1.1 200 OK\r\n\r\nok", false},
      {"a byte past the body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokX", false},
      // Read by its chunks, but both framings at once leave the next
      // answer's start in doubt.
      {"chunked with a length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\nok\r\n0\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPeer peer([&](int connection, PeerConnection& conn) {
      for (int request = 0;; ++request) {
        if (conn.ReadHead().empty()) return;
        if (connection == 0 && request == 0) {
          conn.Send(c.answer);
          // Only a body that runs to the close ends with it.
          if (std::string(c.name) == "body to the close") return;
        } else {
          conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok2");
        }
      }
    });
    ConnectionKeeper keeper;
    EXPECT_EQ(Get(keeper, peer.Url("/a")), std::string(c.name) == "empty" ? "" : "ok");
    EXPECT_EQ(keeper.IdleCount(), c.kept ? 1u : 0u);
    bool reused = false;
    // The second request carries none of the first answer's headers.
    EXPECT_EQ(Get(keeper, peer.Url("/b"), &reused), "ok2");
    EXPECT_EQ(reused, c.kept);
    EXPECT_EQ(peer.Connections(), c.kept ? 1 : 2);
  }
}

TEST(ConnectionKeeper, SecondRequestOnAKeptConnectionIsCleanAndTargetsItsOwnPath) {
  std::mutex lock;
  std::vector<std::string> heads;
  CountingPeer peer([&](int, PeerConnection& conn) {
    for (;;) {
      const std::string head = conn.ReadHead();
      if (head.empty()) return;
      {
        std::lock_guard<std::mutex> hold(lock);
        heads.push_back(head);
      }
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Answer-Only: 1\r\n\r\nok");
    }
  });
  ConnectionKeeper keeper;
  {
    ConnectionKeeper::Lease lease(keeper, W(peer.Url("/first?x=1")));
    lease->SetHeader("Range", "bytes=5-");
    EXPECT_EQ(Get(lease), "ok");
  }
  {
    ConnectionKeeper::Lease lease(keeper, W(peer.Url("/second")));
    EXPECT_TRUE(lease->IsReused());
    EXPECT_EQ(Get(lease), "ok");
  }
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].rfind("GET /second HTTP/1.1\r\n", 0), 0u) << heads[1];
  EXPECT_EQ(heads[1].find("Range"), std::string::npos) << heads[1];
  EXPECT_EQ(heads[1].find("X-Answer-Only"), std::string::npos) << heads[1];
  EXPECT_EQ(peer.Connections(), 1);
}

// A server that closed the kept connection while it was idle: the keeper
// sees the close and connects anew, with nothing to retry.
TEST(ConnectionKeeper, ClosedIdleConnectionIsNeverUsed) {
  struct Case {
    const char* name;
    bool reset;
  } cases[] = {{"orderly close", false}, {"reset", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPeer peer([&](int connection, PeerConnection& conn) {
      if (conn.ReadHead().empty()) return;
      conn.Send(kOk);
      if (connection == 0) {
        if (c.reset) conn.Reset();
        return;
      }
      while (!conn.ReadHead().empty()) conn.Send(kOk);
    });
    ConnectionKeeper keeper;
    EXPECT_EQ(Get(keeper, peer.Url("/a")), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool reused = true;
    EXPECT_EQ(Get(keeper, peer.Url("/a"), &reused), "ok");
    EXPECT_FALSE(reused);
    EXPECT_EQ(peer.Connections(), 2);
  }
}

// The close that crosses the request: the request fails on the kept
// connection before any byte of an answer, and only then may it go again on
// a new one. An answer that began is a failure of its own.
TEST(ConnectionKeeper, FailureOnAKeptConnectionBeforeAnyAnswerMayGoAgain) {
  struct Case {
    const char* name;
    std::string partial;  // sent to the second request before closing
    bool failedIdle;
  } cases[] = {
      {"closed before an answer", "", true},
      {"closed mid-answer", "HTTP/1.1 200 OK\r\nContent-Le", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingPeer peer([&](int connection, PeerConnection& conn) {
      for (int request = 0;; ++request) {
        if (conn.ReadHead().empty()) return;
        if (connection == 0 && request == 1) {
          if (!c.partial.empty()) conn.Send(c.partial);
          return;
        }
        conn.Send(kOk);
      }
    });
    ConnectionKeeper keeper;
    EXPECT_EQ(Get(keeper, peer.Url("/a")), "ok");
    {
      ConnectionKeeper::Lease lease(keeper, W(peer.Url("/b")));
      ASSERT_TRUE(lease->IsReused());
      EXPECT_EQ(Get(lease), "(failed)");
      EXPECT_EQ(lease.FailedIdle(), c.failedIdle);
    }
    // Failed connections are never kept: the next one is new.
    bool reused = true;
    EXPECT_EQ(Get(keeper, peer.Url("/b"), &reused), "ok");
    EXPECT_FALSE(reused);
  }
  // A new connection's failure is never the idle kind.
  CountingPeer silent([](int, PeerConnection& conn) { conn.ReadHead(); });
  ConnectionKeeper keeper;
  ConnectionKeeper::Lease lease(keeper, W(silent.Url("/a")));
  EXPECT_EQ(Get(lease), "(failed)");
  EXPECT_FALSE(lease.FailedIdle());
}

// Kept connections go to their own server only, under the same name, and an
// aborted one is never kept.
TEST(ConnectionKeeper, KeptPerServerAndNeverAfterAnAbort) {
  CountingPeer one([](int, PeerConnection& conn) {
    while (!conn.ReadHead().empty()) conn.Send(kOk);
  });
  CountingPeer two([](int, PeerConnection& conn) {
    while (!conn.ReadHead().empty()) conn.Send(kOk);
  });
  ConnectionKeeper keeper;
  EXPECT_EQ(Get(keeper, one.Url("/a")), "ok");
  bool reused = true;
  EXPECT_EQ(Get(keeper, two.Url("/a"), &reused), "ok");
  EXPECT_FALSE(reused);
  EXPECT_EQ(keeper.IdleCount(), 2u);
  // The same server under another name is another server.
  const std::string byName = "http://localhost:" + std::to_string(one.Port()) + "/a";
  EXPECT_EQ(Get(keeper, byName, &reused), "ok");
  EXPECT_FALSE(reused);
  EXPECT_EQ(Get(keeper, one.Url("/b"), &reused), "ok");
  EXPECT_TRUE(reused);
  {
    ConnectionKeeper::Lease lease(keeper, W(one.Url("/c")));
    EXPECT_EQ(Get(lease), "ok");
    lease->Abort();
  }
  EXPECT_EQ(Get(keeper, one.Url("/d"), &reused), "ok");
  EXPECT_FALSE(reused);
  EXPECT_EQ(HttpConnection::ServerKey("https://Example.COM/x"), "https://example.com:443");
  EXPECT_EQ(HttpConnection::ServerKey("http://example.com:8080/x?y"), "http://example.com:8080");
}

// A request that is not safe to repeat (a report) goes again only when its
// kept connection was found closed or reset before the request's last byte
// was written. A server that read the request whole may have acted on it,
// whatever became of the answer; one that went away before the end cannot
// have.
TEST(ConnectionKeeper, OnlyARequestTheServerCannotHaveReadMayGoAgain) {
  enum class Server { ReadsWholeThenResets, ReadsWholeThenCloses, ReadsTheHeadThenCloses,
                      ReadsTheHeadThenResets, ClosesWhileIdle };
  struct Case {
    const char* name;
    Server server;
    bool unread;
  } cases[] = {
      {"read whole, then reset", Server::ReadsWholeThenResets, false},
      {"read whole, then closed", Server::ReadsWholeThenCloses, false},
      {"head read, then closed", Server::ReadsTheHeadThenCloses, true},
      {"head read, then reset", Server::ReadsTheHeadThenResets, true},
      // The close that crosses the request: found before its last byte.
      {"closed while idle", Server::ClosesWhileIdle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool headOnly = c.server == Server::ReadsTheHeadThenCloses || c.server == Server::ReadsTheHeadThenResets;
    // A body the socket buffers cannot hold while the server reads only the head.
    const std::string body(headOnly ? 32 * 1024 * 1024 : 100, 'r');
    std::atomic<bool> closeNow{false};
    std::atomic<bool> readWhole{false};
    CountingPeer peer([&](int connection, PeerConnection& conn) {
      if (conn.ReadHead().empty()) return;
      conn.Send(kOk);
      if (connection != 0) return;
      if (c.server == Server::ClosesWhileIdle) {
        for (int i = 0; i < 500 && !closeNow; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      if (conn.ReadHead().empty()) return;
      if (!headOnly) readWhole = conn.ReadExactly(body.size()).size() == body.size();
      if (c.server == Server::ReadsWholeThenResets || c.server == Server::ReadsTheHeadThenResets) conn.Reset();
    });
    ConnectionKeeper keeper;
    EXPECT_EQ(Get(keeper, peer.Url("/a")), "ok");
    ConnectionKeeper::Lease lease(keeper, W(peer.Url("/b")));
    ASSERT_TRUE(lease->IsReused());
    if (c.server == Server::ClosesWhileIdle) {
      closeNow = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    lease->SetHeader("Content-Length", std::to_string(body.size()));
    const bool sent = lease->SendRequestHead(false) == 0 &&
                      lease->Send(body.data(), static_cast<int>(body.size())) == 0;
    EXPECT_FALSE(sent && lease->ReadFinalResponse());
    EXPECT_EQ(readWhole.load(), !headOnly && c.server != Server::ClosesWhileIdle);
    EXPECT_EQ(lease->EndedBeforeRequestEnd(), c.unread);
    EXPECT_EQ(lease.FailedUnread(), c.unread);
    // Before any answer, either way: a request safe to repeat may go again.
    EXPECT_TRUE(lease.FailedIdle());
  }
}

// The once-more attempt opens a new connection even when a sound kept one
// waits: another exchange may have given it back after the failure dropped
// the server's idle connections.
TEST(ConnectionKeeper, OnceMoreAttemptNeverTakesAKeptConnection) {
  CountingPeer peer([](int, PeerConnection& conn) {
    while (!conn.ReadHead().empty()) conn.Send(kOk);
  });
  ConnectionKeeper keeper;
  EXPECT_EQ(Get(keeper, peer.Url("/a")), "ok");
  ASSERT_EQ(keeper.IdleCount(), 1u);
  {
    ConnectionKeeper::Lease again(keeper, W(peer.Url("/a")), ConnectionKeeper::ForAttempt(1));
    EXPECT_FALSE(again->IsReused());
    EXPECT_EQ(Get(again), "ok");
    // The kept one stays for later exchanges.
    EXPECT_EQ(keeper.IdleCount(), 1u);
  }
  EXPECT_EQ(peer.Connections(), 2);
  ConnectionKeeper::Lease first(keeper, W(peer.Url("/a")), ConnectionKeeper::ForAttempt(0));
  EXPECT_TRUE(first->IsReused());
}

// Idle connections are closed when their limit passes, with no further
// call into the keeper: the server sees each one end.
TEST(ConnectionKeeper, IdleConnectionsCloseWhenTheirLimitPasses) {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::vector<Clock::duration> idleFor;  // from the answer to the client's close
  CountingPeer peer([&](int, PeerConnection& conn) {
    if (conn.ReadHead().empty()) return;
    conn.Send(kOk);
    const Clock::time_point answered = Clock::now();
    pollfd p{conn.Fd(), POLLIN, 0};
    // Safety limit only: far past the keeper's.
    ::poll(&p, 1, static_cast<int>(ConnectionKeeper::kIdleLimitMs) + 10000);
    char byte = 0;
    if (::recv(conn.Fd(), &byte, 1, 0) != 0) return;
    std::lock_guard<std::mutex> hold(lock);
    idleFor.push_back(Clock::now() - answered);
  });
  ConnectionKeeper keeper;
  {
    // Two at once, so both are kept.
    ConnectionKeeper::Lease one(keeper, W(peer.Url("/a")));
    ConnectionKeeper::Lease two(keeper, W(peer.Url("/b")));
    EXPECT_EQ(Get(one), "ok");
    EXPECT_EQ(Get(two), "ok");
  }
  EXPECT_EQ(keeper.IdleCount(), 2u);
  const auto limit = std::chrono::milliseconds(ConnectionKeeper::kIdleLimitMs);
  std::this_thread::sleep_for(limit / 2);
  EXPECT_EQ(keeper.IdleCount(), 2u);
  for (int i = 0; i < 100 && keeper.IdleCount() > 0; ++i) std::this_thread::sleep_for(limit / 20);
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (idleFor.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(keeper.IdleCount(), 0u);
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(idleFor.size(), 2u);
  for (const Clock::duration& d : idleFor) {
    EXPECT_GE(d, limit - std::chrono::milliseconds(100));
    // A bound for a machine under load, not a measure of speed.
    EXPECT_LT(d, limit + std::chrono::seconds(5));
  }
}
