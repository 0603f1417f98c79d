// Both address families: IPv6 literals in URLs, on the wire and in TLS, and
// the connection race of RFC 8305 against loopback listeners. A black hole
// is a listener whose accept queue is full: the kernel drops every further
// SYN, as a route that swallows packets does, without any privilege.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "TestCertificates.h"
#include "net/HttpConnection.h"
#include "net/TlsSession.h"
#include "net/UrlText.h"
#include "os/sockets/ActiveSocket.h"
#include "os/sockets/HostResolver.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

using Clock = std::chrono::steady_clock;
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

HostAddress Literal(const char* text) {
  HostAddress a;
  EXPECT_TRUE(HostResolver::ParseLiteral(text, a)) << text;
  return a;
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (d && ::readdir(d)) ++n;
  if (d) ::closedir(d);
  return n;
}

// A TCP listener on a loopback address; port 0 takes a free one. A black
// hole fills its one-place accept queue so later SYNs are dropped.
class Listener {
public:
  Listener(bool v6, int port, bool blackHole) : m_v6(v6) {
    m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (v6) ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_storage s = Address(port);
    socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&s), len) == 0 && ::listen(m_fd, blackHole ? 0 : 16) == 0;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&s), &len);
    m_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&s)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in*>(&s)->sin_port);
    if (!blackHole) return;
    for (int i = 0; i < 3; ++i) {
      const int c = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_storage to = Address(m_port);
      ::connect(c, reinterpret_cast<sockaddr*>(&to), len);
      m_fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Listener() {
    for (int c : m_fillers) ::close(c);
    ::close(m_fd);
  }
  bool Ok() const { return m_ok; }
  int Port() const { return m_port; }

private:
  sockaddr_storage Address(int port) const {
    sockaddr_storage s{};
    if (m_v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&s);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      a->sin6_port = htons(static_cast<std::uint16_t>(port));
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&s);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a->sin_port = htons(static_cast<std::uint16_t>(port));
    }
    return s;
  }
  bool m_v6;
  int m_fd = -1;
  int m_port = 0;
  bool m_ok = false;
  std::vector<int> m_fillers;
};

}  // namespace

TEST(UrlText, SplitsIpv6LiteralsAndResolvesReferences) {
  struct SplitCase {
    const char* url;
    const char* host;
    int port;
    const char* path;
    const char* query;
    const char* origin;
  };
  const std::vector<SplitCase> splits = {
      {"http://[::1]:8080/a/b?x=1", "[::1]", 8080, "/a/b", "x=1", "http://[::1]:8080"},
      {"https://[2001:DB8::1]/f", "[2001:DB8::1]", 443, "/f", "", "https://[2001:db8::1]:443"},
      {"http://user:pw@[::1]:81/", "[::1]", 81, "/", "", "http://[::1]:81"},
      {"http://Files.Example/p?q", "Files.Example", 80, "/p", "q", "http://files.example:80"},
      {"http://127.0.0.1:5/", "127.0.0.1", 5, "/", "", "http://127.0.0.1:5"},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.url);
    const UrlParts p = UrlText::Split(c.url);
    EXPECT_EQ(U(p.host), c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(U(p.path), c.path);
    EXPECT_EQ(U(p.query), c.query);
    EXPECT_EQ(UrlText::Origin(c.url), c.origin);
  }
  EXPECT_EQ(U(UrlText::BareHost("[::1]")), "::1");
  EXPECT_EQ(U(UrlText::BareHost("example.com")), "example.com");

  const std::vector<std::vector<const char*>> references = {
      {"http://h:81/a/b/c?q=1", "../x?y", "http://h:81/a/x?y"},
      {"http://h/a/b", "//other:5/z", "http://other:5/z"},
      {"http://h/a/b", "/abs", "http://h/abs"},
      {"https://h/a/b", "http://x.example/p?q", "http://x.example/p?q"},
      {"http://[::1]:8/~a/~b/files/x.bin", "../../../files/x.bin", "http://[::1]:8/files/x.bin"},
      {"http://h/a", "http://[2001:db8::2]:9/z", "http://[2001:db8::2]:9/z"},
  };
  for (const auto& r : references) EXPECT_EQ(U(UrlText::Resolve(r[0], r[1])), r[2]) << r[0] << " + " << r[1];
}

TEST(AddressFamilies, InterleavedFromTheSystemsFirst) {
  const HostAddress a6 = Literal("2001:db8::a"), b6 = Literal("2001:db8::b"), c6 = Literal("2001:db8::c");
  const HostAddress a4 = Literal("192.0.2.1"), b4 = Literal("192.0.2.2");
  struct Case {
    std::vector<HostAddress> given, tried;
  };
  const std::vector<Case> cases = {
      {{a6, b6, c6, a4, b4}, {a6, a4, b6, b4, c6}},
      {{a4, a6, b6}, {a4, a6, b6}},
      {{a4, b4}, {a4, b4}},
      {{b6, a4, a6}, {b6, a4, a6}},
  };
  for (const auto& c : cases) EXPECT_EQ(HostResolver::Interleave(c.given), c.tried);
  EXPECT_EQ(Literal("::1").Text(), "::1");
  EXPECT_EQ(Literal("127.0.0.1").Text(), "127.0.0.1");
  HostAddress none;
  EXPECT_FALSE(HostResolver::ParseLiteral("[::1]", none));
  EXPECT_FALSE(HostResolver::ParseLiteral("localhost", none));
}

TEST(AddressFamilies, Ipv6LiteralRequestCarriesTheHostInBrackets) {
  std::string seen;
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& c) { seen = c.ReadHead(); }, LoopbackPeer::Family::V6);
  {
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/a/b?x=1", "http", "[::1]"))));
    EXPECT_EQ(http.GetServerAddr(), "::1");
    EXPECT_EQ(http.SendRequestHead(true), 0);
  }
  peer.Join();
  EXPECT_EQ(seen.substr(0, seen.find("\r\n")), "GET /a/b?x=1 HTTP/1.1");
  EXPECT_NE(seen.find("\r\nHOST: [::1]:" + std::to_string(peer.Port()) + "\r\n"), std::string::npos) << seen;
}

TEST(AddressFamilies, TlsToAnIpv6LiteralChecksTheIpEntryAndSendsNoServerName) {
  const auto& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  struct Case {
    const std::string* chain;
    bool verifies;
  };
  for (const Case& c : {Case{&certs.goodChain, true}, Case{&certs.wrongHostChain, false}}) {
    TlsSession::ClearSessionCache();
    std::string sni = "unset";
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) { sni = conn.ServerName(); }, *c.chain, certs.key,
                      0, LoopbackPeer::Family::V6);
    {
      HttpConnection http;
      EXPECT_EQ(http.Connect(W(peer.Url("/", "https", "[::1]"))), c.verifies) << *c.chain;
    }
    peer.Join();
    if (c.verifies) {
      EXPECT_EQ(sni, "");
    }
  }
}

// The race by the addresses it is given: what answers at each, which one
// wins, and how long it may take.
TEST(ConnectRace, FirstAddressUnreachableThenTheNext) {
  struct Case {
    const char* name;
    bool firstBlackHole;  // else nothing listens there: refused at once
    long long atLeastMs;  // the first attempt had its delay
    long long atMostMs;
  };
  const std::vector<Case> cases = {
      {"black hole first", true, CActiveSocket::kAttemptDelayMs - 20, 500},
      {"refused first", false, 0, CActiveSocket::kAttemptDelayMs - 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both on one port, IPv6 first as the system's order would give it;
    // without the black hole nothing listens on ::1 there.
    std::unique_ptr<Listener> hole, server;
    if (c.firstBlackHole) {
      hole = std::make_unique<Listener>(true, 0, true);
      ASSERT_TRUE(hole->Ok());
      server = std::make_unique<Listener>(false, hole->Port(), false);
    } else {
      server = std::make_unique<Listener>(false, 0, false);
    }
    if (!server->Ok()) GTEST_SKIP() << "port taken on 127.0.0.1";
    CActiveSocket socket;
    ASSERT_TRUE(socket.Initialize());
    const auto start = Clock::now();
    ASSERT_TRUE(socket.OpenAny({Literal("::1"), Literal("127.0.0.1")}, static_cast<std::uint16_t>(server->Port())));
    const long long took = MsSince(start);
    EXPECT_EQ(socket.GetServerAddr(), "127.0.0.1");
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LE(took, c.atMostMs);
  }
}

TEST(ConnectRace, AStopEndsEveryAttemptAndLeavesNoSocket) {
  Listener hole6(true, 0, true);
  Listener hole4(false, hole6.Port(), true);
  ASSERT_TRUE(hole6.Ok() && hole4.Ok());
  const int before = OpenDescriptors();
  {
    CActiveSocket socket;
    ASSERT_TRUE(socket.Initialize());
    // Both attempts under way when the stop comes.
    const std::vector<HostAddress> addresses = {Literal("::1"), Literal("127.0.0.1")};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      socket.Abort();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(socket.OpenAny(addresses, static_cast<std::uint16_t>(hole6.Port())));
    const long long took = MsSince(start);
    stopper.join();
    EXPECT_EQ(socket.GetSocketError(), CSimpleSocket::SocketInterrupted);
    EXPECT_LT(took, 400 + 1000);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Under tests/net/with-test-hosts.sh the name quen-dual.test has ::1 and
// 127.0.0.1, in that order; elsewhere the test has nothing to resolve.
TEST(DualStackName, ConnectsThroughTheSecondAddressWhenTheFirstIsSilent) {
  std::atomic<bool> noStop{false};
  std::vector<HostAddress> found;
  if (HostResolver::Resolve("quen-dual.test", noStop, found) != HostResolver::Found || found.size() < 2)
    GTEST_SKIP() << "quen-dual.test is not in this /etc/hosts (run under with-test-hosts.sh)";
  ASSERT_EQ(found[0], Literal("::1"));
  ASSERT_EQ(found[1], Literal("127.0.0.1"));
  Listener hole(true, 0, true);
  Listener server(false, hole.Port(), false);
  ASSERT_TRUE(hole.Ok());
  if (!server.Ok()) GTEST_SKIP() << "port taken on 127.0.0.1";
  CActiveSocket socket;
  ASSERT_TRUE(socket.Initialize());
  const auto start = Clock::now();
  ASSERT_TRUE(socket.Open("quen-dual.test", static_cast<std::uint16_t>(server.Port())));
  EXPECT_LE(MsSince(start), 500);
  EXPECT_EQ(socket.GetServerAddr(), "127.0.0.1");
}
