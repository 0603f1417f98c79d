// The socket kit over Winsock against loopback peers in this process: connect
// with its limits and errors, stops from another thread that end a blocked
// call at once, receive time-outs, name lookup, file bytes, and whole HTTP
// and HTTPS exchanges (the trust anchors from SSL_CERT_FILE).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "MintedCertificates.h"
#include "WinsockPeer.h"
#include "net/HttpConnection.h"
#include "os/ActiveSocket.h"
#include "os/HostResolver.h"
#include "os/ReadOnlyFile.h"

namespace {

using Clock = std::chrono::steady_clock;

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
  return s;
}

// Holds a peer's script until the test lets it go.
struct Gate {
  std::atomic<bool> open{false};
  void Hold() const {
    const auto start = Clock::now();
    while (!open && Clock::now() - start < std::chrono::seconds(60)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

class ScopedCertFile {
public:
  explicit ScopedCertFile(const std::string& path) {
    const char* old = std::getenv("SSL_CERT_FILE");
    if (old) m_old = old;
    m_had = old != nullptr;
    Set(path.c_str());
  }
  ~ScopedCertFile() { Set(m_had ? m_old.c_str() : nullptr); }

  // The process environment and the C runtime's copy alike.
  static void Set(const char* value) {
    ::SetEnvironmentVariableA("SSL_CERT_FILE", value);
    _putenv_s("SSL_CERT_FILE", value ? value : "");
  }

private:
  std::string m_old;
  bool m_had = false;
};

std::string ReceiveUntil(CActiveSocket& s, std::size_t n) {
  std::string got;
  while (got.size() < n) {
    const int r = s.Receive(65536);
    if (r <= 0) break;
    got.append(reinterpret_cast<const char*>(s.GetData()), static_cast<std::size_t>(r));
  }
  return got;
}

}  // namespace

TEST(SocketKitWin32, ConnectsByAddressAndByNameAndTalks) {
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
    EXPECT_EQ(s.Receive(100), 0) << "the peer closed";
    peer.Join();
    EXPECT_EQ(seen, ping);
  }
}

TEST(SocketKitWin32, ARefusedConnectFailsAtOnce) {
  const int port = ClosedLoopbackPort();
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
  ASSERT_TRUE(s.SetReceiveTimeout(0, 300000));
  const auto start = Clock::now();
  EXPECT_EQ(s.Receive(100), -1);
  EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketEwouldblock);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  gate.open = true;
  EXPECT_EQ(ReceiveUntil(s, 4), "late");
  peer.Join();
}

// A stop from another thread ends whatever the worker is blocked in.
TEST(SocketKitWin32, AbortEndsABlockedCallAtOnce) {
  enum class Blocked { Receive, Send, TlsRead };
  for (Blocked what : {Blocked::Receive, Blocked::Send, Blocked::TlsRead}) {
    SCOPED_TRACE(static_cast<int>(what));
    Gate gate;
    std::unique_ptr<ScopedCertFile> trust;
    if (what == Blocked::TlsRead) trust = std::make_unique<ScopedCertFile>(MintedCertificates::Get().caFile);
    WinsockPeer peer([&](WinsockLink&) { gate.Hold(); },
                     what == Blocked::TlsRead ? MintedCertificates::Get().server : nullptr);
    const auto stopAfter = std::chrono::milliseconds(300);
    bool failed = false;
    Clock::duration blockedFor{};
    if (what == Blocked::TlsRead) {
      HttpConnection http;
      ASSERT_TRUE(http.Connect(W(peer.Url("/", "https", "localhost"))));
      std::thread stopper([&] {
        std::this_thread::sleep_for(stopAfter);
        http.Abort();
      });
      const auto start = Clock::now();
      char buffer[16];
      failed = http.ReceiveSome(buffer, sizeof buffer) < 0;
      blockedFor = Clock::now() - start;
      stopper.join();
    } else {
      CActiveSocket s;
      ASSERT_TRUE(s.Initialize());
      ASSERT_TRUE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
      std::thread stopper([&] {
        std::this_thread::sleep_for(stopAfter);
        s.Abort();
      });
      const auto start = Clock::now();
      if (what == Blocked::Receive) {
        failed = s.Receive(100) <= 0;
      } else {
        // More than the peer's and our buffers hold while nobody reads.
        const std::string big(64 << 20, 'x');
        failed = s.Send(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()) != static_cast<int>(big.size());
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

TEST(SocketKitWin32, AnAbortBeforeTheConnectEndsIt) {
  WinsockPeer peer([](WinsockLink&) {});
  CActiveSocket s;
  ASSERT_TRUE(s.Initialize());
  s.Abort();
  EXPECT_FALSE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  EXPECT_EQ(s.GetSocketError(), CSimpleSocket::SocketInterrupted);
  // Let the peer's accept end.
  CActiveSocket other;
  ASSERT_TRUE(other.Initialize());
  EXPECT_TRUE(other.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  peer.Join();
}

TEST(HostResolverWin32, LooksUpNamesAndLiterals) {
  std::atomic<bool> noStop{false};
  std::uint32_t address = 0;
  ASSERT_EQ(HostResolver::ResolveIPv4("localhost", noStop, address), HostResolver::Found);
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
  ASSERT_EQ(HostResolver::ResolveIPv4("10.1.2.3", noStop, address), HostResolver::Found);
  EXPECT_EQ(address, htonl(0x0A010203));
  EXPECT_EQ(HostResolver::ResolveIPv4("", noStop, address), HostResolver::NotFound);
  // ".invalid" never resolves; without a reachable DNS it may time out instead.
  const HostResolver::Result missing = HostResolver::ResolveIPv4("no-such-host.invalid", noStop, address, 3000);
  EXPECT_TRUE(missing == HostResolver::NotFound || missing == HostResolver::TimedOut) << missing;
  std::atomic<bool> stopped{true};
  EXPECT_EQ(HostResolver::ResolveIPv4("localhost", stopped, address), HostResolver::Aborted);
}

TEST(SocketKitWin32, SendFileSendsTheSpan) {
  const std::string content = Pattern(1 << 20);
  const auto dir = std::filesystem::temp_directory_path();
  const auto path = dir / ("quen_sendfile_" + std::to_string(::GetCurrentProcessId()) + ".bin");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::string received;
  WinsockPeer peer([&](WinsockLink& link) { received = link.ReadAll(); });
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(wxString(path.wstring())));
  CActiveSocket s;
  ASSERT_TRUE(s.Initialize());
  ASSERT_TRUE(s.Open("127.0.0.1", static_cast<std::uint16_t>(peer.Port())));
  const std::int64_t from = 1000, count = 700001;
  std::int64_t sent = 0;
  while (sent < count) {
    const std::int64_t n = s.SendFile(file, from + sent, static_cast<std::size_t>(count - sent));
    ASSERT_GT(n, 0);
    sent += n;
  }
  EXPECT_EQ(s.SendFile(file, static_cast<std::int64_t>(content.size()), 100), 0) << "the file ends there";
  s.Close();
  peer.Join();
  file.Close();
  std::filesystem::remove(path);
  EXPECT_TRUE(received == content.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count)));
}

TEST(HttpWin32, GetOfAFileFromALoopbackPeer) {
  const std::string body = Pattern(300000);
  std::string request;
  WinsockPeer peer([&](WinsockLink& link) {
    request = link.ReadHead();
    link.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  HttpConnection http;
  ASSERT_TRUE(http.Connect(W(peer.Url("/files/a.bin?id=7"))));
  ASSERT_EQ(http.SendRequestHead(true), 0);
  ASSERT_TRUE(http.IsResponseOk());
  EXPECT_EQ(http.GetStatus(), 200);
  std::string got(body.size(), '\0');
  ASSERT_EQ(http.Receive(&got[0], static_cast<int>(got.size())), 0);
  EXPECT_TRUE(got == body);
  http.Close();
  peer.Join();
  EXPECT_EQ(request.rfind("GET /files/a.bin?id=7 HTTP/1.1\r\n", 0), 0u) << request;
}

// The system's ROOT store does not know the test CA: only SSL_CERT_FILE
// makes the server trusted, and the host name is still checked.
TEST(HttpWin32, HttpsTrustsTheCertFileAndChecksTheName) {
  const MintedCertificates& certs = MintedCertificates::Get();
  struct Case {
    const char* name;
    bool trustCa;
    const char* host;
    bool connects;
  };
  const Case cases[] = {
      {"trusted name", true, "localhost", true},
      {"trusted address", true, "127.0.0.1", true},
      {"untrusted", false, "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedCertFile> trust;
    if (c.trustCa) trust = std::make_unique<ScopedCertFile>(certs.caFile);
    const std::string body = Pattern(50000);
    WinsockPeer peer(
        [&](WinsockLink& link) {
          link.ReadHead();
          link.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        },
        certs.server);
    HttpConnection http;
    const bool connected = http.Connect(W(peer.Url("/s", "https", c.host)));
    EXPECT_EQ(connected, c.connects);
    if (connected) {
      ASSERT_EQ(http.SendRequestHead(true), 0);
      ASSERT_TRUE(http.IsResponseOk());
      std::string got(body.size(), '\0');
      ASSERT_EQ(http.Receive(&got[0], static_cast<int>(got.size())), 0);
      EXPECT_TRUE(got == body);
    }
    http.Close();
    peer.Join();
  }
}
