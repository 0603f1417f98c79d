// The TLS layer against a loopback TLS peer with certificates made at test
// time: trusted ones work, self-signed, expired and wrong-host ones do not.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "TestCertificates.h"
#include "net/HttpConnection.h"

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

class Tls : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The trust store comes from OpenSSL's default paths, so the test CA is
    // trusted exactly the way an installation would add one.
    ::setenv("SSL_CERT_FILE", TestCertificates::Get().caFile.c_str(), 1);
    ::setenv("SSL_CERT_DIR", TestCertificates::Get().dir.c_str(), 1);
  }
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 13 + i / 97) % 26);
  return s;
}

}  // namespace

TEST_F(Tls, CertificateChecks) {
  const TestCertificates& certs = TestCertificates::Get();
  struct Case {
    std::string name;
    std::string chain;
    std::string host;
    bool connects;
    std::string sni;
  };
  const std::vector<Case> cases = {
      {"trusted, by name", certs.goodChain, "localhost", true, "localhost"},
      {"trusted, by address", certs.goodChain, "127.0.0.1", true, ""},
      {"wrong host", certs.wrongHostChain, "localhost", false, ""},
      {"wrong host, by address", certs.wrongHostChain, "127.0.0.1", false, ""},
      {"expired", certs.expiredChain, "localhost", false, ""},
      {"self-signed", certs.selfSigned, "localhost", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string head, sni;
    LoopbackPeer peer(
        [&](LoopbackPeer&, PeerConnection& conn) {
          sni = conn.ServerName();
          head = conn.ReadHead();
          conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
        },
        c.chain, certs.key);
    HttpConnection http;
    const bool connected = http.Connect(W(peer.Url("/s?a=1", "https", c.host)));
    EXPECT_EQ(connected, c.connects);
    if (connected) {
      http.SetHeader("Accept", "*/*");
      http.SetFileSize(7);
      ASSERT_EQ(http.SendRequestHead(true), 0);
      ASSERT_TRUE(http.ReadFinalResponse());
      EXPECT_EQ(U(http.ReadBody("UTF-8")), "secure");
    } else {
      EXPECT_EQ(http.SendRequestHead(true), -1) << "nothing goes out in the clear";
      EXPECT_FALSE(http.ReadFinalResponse());
    }
    http.Close();
    peer.Join();
    EXPECT_EQ(peer.HandshakeDone(), c.connects);
    if (c.connects) {
      EXPECT_EQ(sni, c.sni);
      EXPECT_EQ(head, "GET /s?a=1&_filesize=7 HTTP/1.1\r\nAccept: */*\r\nHOST: " + c.host + ":" +
                          std::to_string(peer.Port()) + "\r\n\r\n");
    }
  }
}

TEST_F(Tls, ProtocolsBelowTls12AreRefused) {
  const TestCertificates& certs = TestCertificates::Get();
  LoopbackPeer peer([](LoopbackPeer&, PeerConnection&) {}, certs.goodChain, certs.key,
                    TLS1_1_VERSION);
  HttpConnection http;
  EXPECT_FALSE(http.Connect(W(peer.Url("/", "https", "localhost"))));
  http.Close();
  peer.Join();
  EXPECT_FALSE(peer.HandshakeDone());
}

TEST_F(Tls, ResponsesLargerThanOneRecordArriveWhole) {
  const TestCertificates& certs = TestCertificates::Get();
  const std::string text = Pattern(200000);   // many 16 KiB records
  const std::string block = Pattern(150001);
  struct Case {
    std::string name;
    bool viaReadBody;
  };
  for (const Case& c : std::vector<Case>{{"ReadBody with a length", true}, {"one Receive", false}}) {
    SCOPED_TRACE(c.name);
    std::string uploaded;
    LoopbackPeer peer(
        [&](LoopbackPeer&, PeerConnection& conn) {
          conn.ReadHead();
          uploaded = conn.ReadExactly(block.size());
          const std::string& body = c.viaReadBody ? text : block;
          conn.SendInPieces("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body,
                            7000);
        },
        certs.goodChain, certs.key);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/big", "https", "localhost"))));
    http.SetHeader("Content-Length", wxString::Format("%zu", block.size()));
    ASSERT_EQ(http.SendRequestHead(false), 0);
    ASSERT_EQ(http.Send(block.data(), static_cast<int>(block.size())), 0);
    EXPECT_EQ(http.GetLastCount(), static_cast<int>(block.size()));
    ASSERT_TRUE(http.IsResponseOk());
    if (c.viaReadBody) {
      EXPECT_TRUE(U(http.ReadBody("UTF-8")) == text);
    } else {
      ASSERT_EQ(U(http.GetHeader("content-length")), std::to_string(block.size()));
      std::string got(block.size(), '\0');
      ASSERT_EQ(http.Receive(&got[0], static_cast<int>(got.size())), 0);
      EXPECT_EQ(http.GetLastCount(), static_cast<int>(block.size()));
      EXPECT_TRUE(got == block);
    }
    http.Close();
    peer.Join();
    EXPECT_TRUE(uploaded == block);
  }
}

TEST_F(Tls, BodyEndedByCloseCountsOnlyWithACloseAlert) {
  const TestCertificates& certs = TestCertificates::Get();
  for (const bool alert : {true, false}) {
    SCOPED_TRACE(alert ? "close alert" : "bare end of stream");
    LoopbackPeer peer(
        [&](LoopbackPeer&, PeerConnection& conn) {
          conn.ReadHead();
          conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<code>ok</code>");
          // Without the alert the end could be anyone's cut.
          if (!alert) ::shutdown(conn.Fd(), SHUT_RDWR);
        },
        certs.goodChain, certs.key);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/a", "https", "localhost"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    EXPECT_EQ(U(http.ReadBody("UTF-8")), alert ? "<code>ok</code>" : "");
    http.Close();
    peer.Join();
  }
}
