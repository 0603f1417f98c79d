// HTTP and HTTPS over the Winsock socket kit against loopback peers in this
// process: file bytes sent from a ReadOnlyFile, a GET of a file, trust as
// the system's chain engine decides it (and SSL_CERT_FILE for tests) with
// the name still checked, a pause past the receive bound that loses no
// byte, and a TLS read ended by its bound or by a stop.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "MintedCertificates.h"
#include "Win32NetTestUtil.h"
#include "WinsockPeer.h"
#include "net/ConnectionKeeper.h"
#include "net/HttpConnection.h"
#include "net/TlsSession.h"
#include "os/files/ReadOnlyFile.h"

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

namespace {

// Connects to a TLS peer serving `tls` as `host`; true when the handshake
// was accepted, and then the request reached the peer and the answer came.
// `requested` tells whether any request byte reached the peer.
bool FetchOverTls(SSL_CTX* tls, const char* host, bool& requested) {
  const std::string body = Pattern(20000);
  std::string head;
  WinsockPeer peer(
      [&](WinsockLink& link) {
        head = link.ReadHead();
        if (!head.empty())
          link.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      },
      tls);
  HttpConnection http;
  const bool connected = http.Connect(W(peer.Url("/s", "https", host)));
  bool fetched = false;
  if (connected && http.SendRequestHead(true) == 0 && http.IsResponseOk()) {
    std::string got(body.size(), '\0');
    fetched = http.Receive(&got[0], static_cast<int>(got.size())) == 0 && got == body;
  }
  http.Close();
  peer.Join();
  requested = !head.empty();
  return connected && fetched;
}

}  // namespace

// SSL_CERT_FILE roots a chain engine of the system's at the test CA; the
// chain and the SSL policy are the system's, as for any server. The good
// server passes by name and by address; an unknown CA, another name, an
// address the certificate does not hold and an expired certificate end the
// handshake before any request byte is sent.
TEST(HttpWin32, TheSystemsChainEngineAndPolicyJudgeTheServer) {
  const MintedCertificates& certs = MintedCertificates::Get();
  ScopedCertFile trust(certs.caFile);
  struct Case {
    const char* name;
    SSL_CTX* server;
    const char* host;
    bool trusted;
  };
  const Case cases[] = {
      {"trusted by name", certs.server, "localhost", true},
      {"trusted by address", certs.server, "127.0.0.1", true},
      {"unknown CA", certs.stranger, "localhost", false},
      {"another name", certs.otherName, "localhost", false},
      {"address not in the certificate", certs.otherName, "127.0.0.1", false},
      {"expired", certs.expired, "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool requested = !c.trusted;
    EXPECT_EQ(FetchOverTls(c.server, c.host, requested), c.trusted);
    EXPECT_EQ(requested, c.trusted);
  }
}

// Without SSL_CERT_FILE the system's own roots decide, and they do not
// know the test CA. A file that cannot be read changes nothing: TLS still
// starts, and the system's trust still decides (it is not turned off, and
// nothing is let through).
TEST(HttpWin32, WithoutAReadableCertFileTheSystemsRootsDecide) {
  const MintedCertificates& certs = MintedCertificates::Get();
  const auto missing = std::filesystem::temp_directory_path() / "quen_no_such_folder" / "ca.pem";
  for (const std::string& file : {std::string(), missing.u8string()}) {
    SCOPED_TRACE(file.empty() ? "no file" : "unreadable file");
    ScopedCertFile trust(file);
    TlsSession tls;
    EXPECT_TRUE(tls.InitTls());
    for (SSL_CTX* server : {certs.server, certs.stranger, certs.expired}) {
      bool requested = true;
      EXPECT_FALSE(FetchOverTls(server, "localhost", requested));
      EXPECT_FALSE(requested);
    }
  }
}

// A server that sends part of the body and then pauses past the receive
// bound: the receive gives up waiting, the probe finds the server alive,
// and the next receive carries on where the bytes left off.
TEST(HttpWin32, APausePastTheReceiveBoundLosesNoByte) {
  const std::string body = Pattern(200000);
  const std::size_t firstPart = 70001;
  WinsockPeer peer([&](WinsockLink& link) {
    link.ReadHead();
    link.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
              body.substr(0, firstPart));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    link.Send(body.substr(firstPart));
  });
  HttpConnection http;
  http.SetIoTimeout(1);
  ASSERT_TRUE(http.Connect(W(peer.Url("/pause"))));
  ASSERT_EQ(http.SendRequestHead(true), 0);
  ASSERT_TRUE(http.IsResponseOk());
  std::string got(body.size(), '\0');
  EXPECT_EQ(http.Receive(&got[0], static_cast<int>(got.size())), 0);
  EXPECT_TRUE(got == body);
  http.Close();
  peer.Join();
}

// TLS reads wait in the socket kit too: a silent server ends the read at the
// receive bound, not never.
TEST(HttpWin32, ASilentTlsServerEndsTheReadAtItsBound) {
  Gate gate;
  ScopedCertFile trust(MintedCertificates::Get().caFile);
  WinsockPeer peer([&](WinsockLink&) { gate.Hold(); }, MintedCertificates::Get().server);
  HttpConnection http;
  http.SetIoTimeout(1);
  ASSERT_TRUE(http.Connect(W(peer.Url("/", "https", "localhost"))));
  char buffer[16];
  EXPECT_LT(http.ReceiveSome(buffer, sizeof buffer), 0);
  gate.open = true;
  http.Close();
  peer.Join();
}

// A TLS read goes to the socket from inside OpenSSL; a stop still ends it.
TEST(HttpWin32, AbortEndsABlockedTlsRead) {
  Gate gate;
  ScopedCertFile trust(MintedCertificates::Get().caFile);
  WinsockPeer peer([&](WinsockLink&) { gate.Hold(); }, MintedCertificates::Get().server);
  HttpConnection http;
  ASSERT_TRUE(http.Connect(W(peer.Url("/", "https", "localhost"))));
  const auto stopAfter = std::chrono::milliseconds(300);
  std::thread stopper([&] {
    std::this_thread::sleep_for(stopAfter);
    http.Abort();
  });
  const auto start = Clock::now();
  char buffer[16];
  EXPECT_LT(http.ReceiveSome(buffer, sizeof buffer), 0);
  const auto blockedFor = Clock::now() - start;
  stopper.join();
  EXPECT_GE(blockedFor, stopAfter - std::chrono::milliseconds(50));
  EXPECT_LT(blockedFor, std::chrono::seconds(2)) << "the stop was not seen at once";
  gate.open = true;
  http.Close();
  peer.Join();
}

// Over Winsock, plain and TLS: a kept connection carries the next request
// with none of the first's headers, and once the peer has closed it the
// keeper sees the close and does not hand it out again.
TEST(HttpWin32, KeptConnectionCarriesTheNextRequestUntilThePeerCloses) {
  const MintedCertificates& certs = MintedCertificates::Get();
  ScopedCertFile trust(certs.caFile);
  struct Case {
    const char* name;
    SSL_CTX* tls;
    const char* scheme;
  } cases[] = {{"plain", nullptr, "http"}, {"tls", certs.server, "https"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string second;
    WinsockPeer peer(
        [&](WinsockLink& link) {
          link.ReadHead();
          link.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-First: 1\r\n\r\nok");
          second = link.ReadHead();
          link.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nok2\r\n0\r\n\r\n");
        },
        c.tls);
    ConnectionKeeper keeper;
    for (int i = 0; i < 2; ++i) {
      ConnectionKeeper::Lease lease(keeper, W(peer.Url(i == 0 ? "/a" : "/b", c.scheme, "localhost")));
      EXPECT_EQ(lease->IsReused(), i == 1);
      ASSERT_TRUE(lease.Open());
      ASSERT_EQ(lease->SendRequestHead(true), 0);
      ASSERT_TRUE(lease->IsResponseOk());
      EXPECT_EQ(std::string(lease->ReadBody("UTF-8").utf8_str()), i == 0 ? "ok" : "ok2");
    }
    peer.Join();
    EXPECT_EQ(second.rfind("GET /b HTTP/1.1\r\n", 0), 0u) << second;
    EXPECT_EQ(second.find("X-First"), std::string::npos) << second;
    EXPECT_EQ(keeper.IdleCount(), 1u);
    ::Sleep(200);
    ConnectionKeeper::Lease after(keeper, W(peer.Url("/c", c.scheme, "localhost")));
    EXPECT_FALSE(after->IsReused());
  }
}
