// The socket kit over Winsock against loopback peers in this process: connect
// with its errors, stops from another thread that end a blocked call at
// once, receive time-outs and name lookup.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "Win32NetTestUtil.h"
#include "WinsockPeer.h"
#include "os/sockets/HostResolver.h"

TEST(SocketKitWin32, ConnectsByAddressAndByNameAndTalks) {
  // Runs once with a literal and once with a name. Both must end on the IPv4 loopback address, as
  // the server address check asserts.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    std::string seen;
    WinsockPeer peer([&](WinsockLink& link) {
      seen = link.ReadHead();
      link.Send("pong");
    });
    CActiveSocket s;
    ASSERT_TRUE(s.Initialize());
    ASSERT_TRUE(s.Open(host, static_cast<std::uint16_t>(peer.Port()))) << s.GetSocketError();
    EXPECT_EQ(s.GetServerAddr(), "127.0.0.1");
    EXPECT_EQ(s.GetServerPort(), peer.Port());
    // Short request writes go out at once.
    BOOL noDelay = FALSE;
    int len = sizeof noDelay;
    ASSERT_EQ(::getsockopt(static_cast<SOCKET>(s.GetSocketDescriptor()), IPPROTO_TCP, TCP_NODELAY,
                           reinterpret_cast<char*>(&noDelay), &len), 0);
    EXPECT_TRUE(noDelay);
    const std::string ping = "ping\r\n\r\n";
    ASSERT_EQ(s.Send(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()), static_cast<int>(ping.size()));
    EXPECT_EQ(ReceiveUntil(s, 4), "pong");
    // A 0 from Receive marks the peer's close. After Join, the peer must have read exactly the
    // bytes sent.
    EXPECT_EQ(s.Receive(100), 0) << "the peer closed";
    peer.Join();
    EXPECT_EQ(seen, ping);
  }
}

TEST(SocketKitWin32, ARefusedConnectFailsAtOnce) {
  const int port = ClosedLoopbackPort();
  // Both modes must report the refusal as SocketConnectionRefused within 3 s. So in non-blocking
  // mode, Open is expected to wait for the answer rather than fail with would-block.
  for (bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
    CActiveSocket s;
    ASSERT_TRUE(s.Initialize());
    if (nonblocking) {
      ASSERT_TRUE(s.SetNonblocking());
    }
    const auto start = Clock::now();
    EXPECT_FALSE(s.Open("127.0.0.1", static_cast<std::uint16_t>(port)));
    EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketConnectionRefused);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
}

TEST(SocketKitWin32, AReceiveTimeOutLeavesTheSocketUsable) {
  Gate gate;
  WinsockPeer peer([&](WinsockLink& link) {
    gate.Hold();
    link.Send("late");
  });
  CActiveSocket s;
  ASSERT_TRUE(s.Initialize());
  ASSERT_TRUE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  // The bound is expected to be 300 ms: the elapsed-time check below allows 50 ms of slack under
  // it.
  ASSERT_TRUE(s.SetReceiveTimeout(0, 300000));
  // The kit waits the bound out itself: after SO_RCVTIMEO fires, Windows
  // leaves the socket in an indeterminate state.
  DWORD option = 1;
  // option starts at 1, so only a read-back of 0 passes; a getsockopt that left it untouched would
  // fail the check.
  int optionSize = sizeof option;
  ASSERT_EQ(::getsockopt(static_cast<SOCKET>(s.GetSocketDescriptor()), SOL_SOCKET, SO_RCVTIMEO,
                         reinterpret_cast<char*>(&option), &optionSize), 0);
  EXPECT_EQ(option, 0u) << "the socket's own receive time-out is set";
  const auto start = Clock::now();
  // The bound ends in -1 with SocketEwouldblock. The socket is then read again after the gate lets
  // the peer send, which shows the time-out did not spoil it.
  EXPECT_EQ(s.Receive(100), -1);
  EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketEwouldblock);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  gate.open = true;
  EXPECT_EQ(ReceiveUntil(s, 4), "late");
  peer.Join();
}

// A stop from another thread ends whatever the worker is blocked in.
TEST(SocketKitWin32, AbortEndsABlockedCallAtOnce) {
  enum class Blocked { Receive, Send };
  for (Blocked what : {Blocked::Receive, Blocked::Send}) {
    SCOPED_TRACE(static_cast<int>(what));
    Gate gate;
    WinsockPeer peer([&](WinsockLink&) { gate.Hold(); });
    // The worker must block at least 250 ms (300 minus 50 of slack), showing it really waited. It
    // must also block under 2 s, showing the abort ended it.
    const auto stopAfter = std::chrono::milliseconds(300);
    bool failed = false;
    Clock::duration blockedFor{};
    {
      // The inner scope destroys the socket before the gate opens, so the peer is released only
      // after the client side is gone.
      CActiveSocket s;
      ASSERT_TRUE(s.Initialize());
      ASSERT_TRUE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
      // More than the peer's and our buffers hold while nobody reads.
      const std::string big(what == Blocked::Send ? 64 << 20 : 0, 'x');
      std::thread stopper([&] {
        std::this_thread::sleep_for(stopAfter);
        s.Abort();
      });
      const auto start = Clock::now();
      if (what == Blocked::Receive) {
        failed = s.Receive(100) <= 0;
      } else {
        // As a caller does: send the rest until it fails.
        std::size_t sent = 0;
        int n = 0;
        while (sent < big.size() &&
               (n = s.Send(reinterpret_cast<const std::uint8_t*>(big.data()) + sent, big.size() - sent)) > 0) {
          sent += static_cast<std::size_t>(n);
        }
        // n stays positive only when everything went out, which leaves failed false. A 0 return
        // also ends the loop without counting as a failure.
        failed = n < 0;
      }
      blockedFor = Clock::now() - start;
      stopper.join();
      EXPECT_TRUE(s.IsAborted());
      EXPECT_FALSE(s.Select(1, 0)) << "every later wait fails";
    }
    EXPECT_TRUE(failed);
    EXPECT_GE(blockedFor, stopAfter - std::chrono::milliseconds(50));
    EXPECT_LT(blockedFor, std::chrono::seconds(2)) << "the stop was not seen at once";
    gate.open = true;
    peer.Join();
  }
}

// A listener whose queue is full leaves new connects unanswered, as a host
// gone off the network does.
class CloggedListener {
public:
  // Binds port 0 so Winsock picks one; getsockname writes it into addr, which the filler connects
  // then reuse. Any failure here leaves m_clogged false, and the test using this class skips.
  CloggedListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // A backlog of 1 keeps the queue small, so few fillers are needed.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    m_port = ntohs(addr.sin_port);
    // Connect until one is not answered within a moment.
    for (int i = 0; i < 64; ++i) {
      SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long on = 1;
      ::ioctlsocket(s, FIONBIO, &on);
      ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      m_fillers.push_back(s);
      fd_set writeSet;
      FD_ZERO(&writeSet);
      FD_SET(s, &writeSet);
      timeval tv{0, 300000};
      // Winsock ignores select's first argument. A 0 result means the connect was still pending
      // after 300 ms, which is taken as a full queue.
      if (::select(0, nullptr, &writeSet, nullptr, &tv) == 0) {
        m_clogged = true;
        return;
      }
    }
  }
  // Closing the fillers frees the queue only after the test's connect has ended.
  ~CloggedListener() {
    for (SOCKET s : m_fillers) ::closesocket(s);
    ::closesocket(m_listener);
  }
  bool Clogged() const { return m_clogged; }
  int Port() const { return m_port; }

private:
  SOCKET m_listener = INVALID_SOCKET;
  std::vector<SOCKET> m_fillers;
  int m_port = 0;
  bool m_clogged = false;
};

TEST(SocketKitWin32, AbortEndsAConnectNobodyAnswers) {
  CActiveSocket s;
  ASSERT_TRUE(s.Initialize());  // Winsock started
  CloggedListener clogged;
  if (!clogged.Clogged()) GTEST_SKIP() << "the listener's queue could not be filled here";
  const auto stopAfter = std::chrono::milliseconds(300);
  std::thread stopper([&] {
    std::this_thread::sleep_for(stopAfter);
    s.Abort();
  });
  const auto start = Clock::now();
  // The connect stays pending in the full queue, so only the abort at 300 ms can end it. It must
  // report SocketInterrupted rather than a refusal or a time-out.
  EXPECT_FALSE(s.Open("127.0.0.1", static_cast<std::uint16_t>(clogged.Port())));
  const auto blockedFor = Clock::now() - start;
  stopper.join();
  EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketInterrupted);
  EXPECT_GE(blockedFor, stopAfter - std::chrono::milliseconds(50));
  EXPECT_LT(blockedFor, std::chrono::seconds(2));
}

TEST(SocketKitWin32, AnAbortBeforeTheConnectEndsIt) {
  WinsockPeer peer([](WinsockLink&) {});
  CActiveSocket s;
  ASSERT_TRUE(s.Initialize());
  // An abort made before Open still ends it, so the aborted state stays on the socket rather than
  // being reset by Open.
  s.Abort();
  EXPECT_FALSE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketInterrupted);
  // Let the peer's accept end.
  CActiveSocket other;
  ASSERT_TRUE(other.Initialize());
  // A second socket still connects, showing that the abort affects only s.
  EXPECT_TRUE(other.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  peer.Join();
}

TEST(HostResolverWin32, LooksUpNamesAndLiterals) {
  std::atomic<bool> noStop{false};
  std::vector<HostAddress> found;
  // noStop never becomes true, so only the lookups themselves decide these results.
  ASSERT_EQ(HostResolver::Resolve("localhost", noStop, found), HostResolver::Found);
  bool loopback = false;
  for (const HostAddress& a : found) loopback = loopback || a.Text() == "127.0.0.1" || a.Text() == "::1";
  EXPECT_TRUE(loopback);
  ASSERT_EQ(HostResolver::Resolve("10.1.2.3", noStop, found), HostResolver::Found);
  // found holds a single entry after the earlier lookup, so Resolve replaces its contents rather
  // than appending to them.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Text(), "10.1.2.3");
  ASSERT_EQ(HostResolver::Resolve("2001:db8::7", noStop, found), HostResolver::Found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].v6);
  EXPECT_EQ(found[0].Text(), "2001:db8::7");
  // An empty name gives NotFound rather than an error or a time-out.
  EXPECT_EQ(HostResolver::Resolve("", noStop, found), HostResolver::NotFound);
  // ".invalid" never resolves; without a reachable DNS it may time out instead.
  const HostResolver::Result missing = HostResolver::Resolve("no-such-host.invalid", noStop, found, 3000);
  EXPECT_TRUE(missing == HostResolver::NotFound || missing == HostResolver::TimedOut) << missing;
  std::atomic<bool> stopped{true};
  // A stop flag that is already set gives Aborted even for a name that resolves, so the flag
  // outweighs a lookup that would succeed.
  EXPECT_EQ(HostResolver::Resolve("localhost", stopped, found), HostResolver::Aborted);
}

