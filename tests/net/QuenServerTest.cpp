// The client against the reference server tools/quen-server: downloads with
// length, chunks and ranges; cut connections; TLS. Uploads go through the real
// upload worker in tests/upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestCertificates.h"
#include "net/ConnectionKeeper.h"
#include "net/HttpConnection.h"
#include "net/QuenPOST.h"
#include "net/TlsSession.h"
#include "os/processes/ChildProcess.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }


char GenByte(std::int64_t i) { return static_cast<char>(i % 251); }

// Downloads the way the download worker does: length or chunks, 64 KiB blocks.
std::string Download(HttpConnection& http) {
  std::string data;
  const wxString length = http.GetHeader("Content-Length");
  const bool chunked = length.empty() && http.GetHeader("Transfer-Encoding") == "chunked";
  long long remaining = length.empty() ? 0 : std::stoll(U(length));
  bool first = true;
  std::vector<char> block;
  while (remaining > 0 || chunked) {
    const int n = chunked ? http.ReadChunkSize(first)
                          : static_cast<int>(std::min<long long>(remaining, 65536));
    first = false;
    if (n <= 0) break;
    block.resize(static_cast<size_t>(n));
    if (http.Receive(block.data(), n) != 0) break;
    data.append(block.data(), static_cast<size_t>(http.GetLastCount()));
    remaining -= http.GetLastCount();
  }
  return data;
}

// One GET over TLS read to its end; whether the handshake resumed. A stop
// after the head leaves the body unread.
bool TlsGet(const ReferenceServer& server, const std::string& host, bool stopAfterHead = false) {
  HttpConnection http;
  EXPECT_TRUE(http.Connect(W(server.Url("/gen/70000", "https", host))));
  EXPECT_EQ(http.SendRequestHead(true), 0);
  EXPECT_TRUE(http.ReadFinalResponse());
  const bool resumed = http.IsTlsResumed();
  if (stopAfterHead) {
    http.Abort();
  } else {
    EXPECT_EQ(Download(http).size(), 70000u);
  }
  http.Close();
  return resumed;
}

// The server's tls_resumed of its first n log lines (a download's line is
// written once its body went out, so it may trail the client a little).
std::vector<bool> LoggedResumes(const ReferenceServer& server, std::size_t n) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200 && (lines = server.LogLines()).size() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<bool> out;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("\"tls_resumed\":"), std::string::npos) << line;
    out.push_back(line.find("\"tls_resumed\":true") != std::string::npos);
  }
  return out;
}

}  // namespace

TEST(QuenServer, DownloadsByLengthChunksAndRanges) {
  ReferenceServer server;
  ASSERT_GT(server.port, 0);
  struct Case {
    std::string path;
    std::string range;  // Range header, empty for none
    long long fileSize; // SetFileSize argument, < 0 for none
    int status;
    long long start, length;
  };
  const std::vector<Case> cases = {
      {"/gen/300000", "", -1, 200, 0, 300000},
      {"/~chunked/~chunk_size=1000/gen/5000", "", -1, 200, 0, 5000},
      {"/~chunked/gen/200000", "", -1, 200, 0, 200000},
      {"/gen/100000", "bytes=70000-", -1, 206, 70000, 30000},
      {"/gen/1000?x=1", "", 10, 206, 10, 990},
      {"/gen/1000", "", 10, 200, 0, 1000},  // no query of its own: no _filesize
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.range);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url(c.path))));
    http.SetHeader("Accept", "*/*");
    http.SetHeader("Cache-Control", "no-cache");
    if (!c.range.empty()) http.SetHeader("Range", W(c.range));
    if (c.fileSize >= 0) http.SetFileSize(c.fileSize);
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    EXPECT_EQ(http.GetStatus(), c.status);
    const std::string data = Download(http);
    ASSERT_EQ(static_cast<long long>(data.size()), c.length);
    bool same = true;
    for (long long i = 0; i < c.length && same; ++i) same = data[static_cast<size_t>(i)] == GenByte(c.start + i);
    EXPECT_TRUE(same);
    http.Close();
  }
}

TEST(QuenServer, FailedStatusesAndCutConnections) {
  ReferenceServer server;
  ASSERT_GT(server.port, 0);
  struct Case {
    std::string path;
    bool ok;
    int status;
    long long received;  // < 0: not checked
  };
  const std::vector<Case> cases = {
      {"/~status=302/gen/10", false, 302, -1},
      {"/~status=404/gen/10", false, 404, -1},
      // The cut falls inside the second 64 KiB block: that block fails whole.
      {"/~close_after=70000/gen/200000", true, 200, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url(c.path))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    EXPECT_EQ(http.ReadFinalResponse(), c.ok);
    EXPECT_EQ(http.GetStatus(), c.status);
    if (c.received >= 0) {
      EXPECT_EQ(static_cast<long long>(Download(http).size()), c.received);
    }
  }
}

TEST(QuenServer, DownloadOverTls) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  ReferenceServer server({"--cert", certs.goodChain, "--key", certs.key});
  ASSERT_GT(server.port, 0);
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(server.Url("/gen/250000", "https", host))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    const std::string data = Download(http);
    ASSERT_EQ(data.size(), 250000u);
    bool same = true;
    for (size_t i = 0; i < data.size() && same; ++i) same = data[i] == GenByte(static_cast<std::int64_t>(i));
    EXPECT_TRUE(same);
  }
}

// A session is offered again only to the same host name and port, and the
// server confirms each resumption in its request log.
TEST(QuenServer, TlsSessionsResumeForTheSameNameAndPort) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  const std::vector<std::pair<std::string, bool>> steps = {
      {"127.0.0.1", false}, {"127.0.0.1", true}, {"localhost", false},
      {"localhost", true},  {"127.0.0.1", true}, {"localhost", true},
  };
  for (const bool tls12 : {false, true}) {
    SCOPED_TRACE(tls12 ? "TLS 1.2" : "TLS 1.3");
    TlsSession::ClearSessionCache();
    std::vector<std::string> args = {"--cert", certs.goodChain, "--key", certs.key};
    // TLS 1.2 resumes without a new ticket: the session used stays good.
    if (tls12) args.push_back("--tls12-only");
    ReferenceServer server(args);
    ASSERT_GT(server.port, 0);
    std::vector<bool> expected;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.first + " after " + std::to_string(expected.size()) + " requests");
      EXPECT_EQ(TlsGet(server, step.first), step.second);
      expected.push_back(step.second);
    }
    EXPECT_EQ(LoggedResumes(server, steps.size()), expected);
  }
}

// A stopped exchange leaves nothing to resume, even though the server's
// tickets came with the head, and the session it used is gone with it; a
// whole one leaves the next. A server that resumes nothing is still served
// with full handshakes.
TEST(QuenServer, TlsStoppedExchangesAndServersWithoutResumption) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  {
    TlsSession::ClearSessionCache();
    ReferenceServer server({"--cert", certs.goodChain, "--key", certs.key});
    ASSERT_GT(server.port, 0);
    EXPECT_FALSE(TlsGet(server, "localhost", true));
    EXPECT_FALSE(TlsGet(server, "localhost")) << "the stopped exchange's session was kept";
    EXPECT_TRUE(TlsGet(server, "localhost"));
    EXPECT_TRUE(TlsGet(server, "localhost", true));
    EXPECT_FALSE(TlsGet(server, "localhost")) << "the stopped exchange's session was kept";
    EXPECT_TRUE(TlsGet(server, "localhost"));
  }
  {
    ReferenceServer server({"--cert", certs.goodChain, "--key", certs.key, "--no-tls-resume"});
    ASSERT_GT(server.port, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(TlsGet(server, "localhost"));
    EXPECT_EQ(LoggedResumes(server, 3), std::vector<bool>(3, false));
  }
}

// A kept session never lets a certificate through: a server on the same
// port with a certificate for another name is refused, and the refusal
// leaves nothing behind, so the right server afterwards gets a full
// handshake and then resumes.
TEST(QuenServer, TlsCertificateChecksHoldWithAKeptSession) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  TlsSession::ClearSessionCache();
  int port = 0;
  {
    ReferenceServer good({"--cert", certs.goodChain, "--key", certs.key});
    ASSERT_GT(good.port, 0);
    port = good.port;
    EXPECT_FALSE(TlsGet(good, "localhost"));
    EXPECT_TRUE(TlsGet(good, "localhost"));
  }
  {
    ReferenceServer wrong({"--cert", certs.wrongHostChain, "--key", certs.key, "--port", std::to_string(port)});
    ASSERT_EQ(wrong.port, port);
    HttpConnection http;
    EXPECT_FALSE(http.Connect(W(wrong.Url("/gen/10", "https", "localhost"))));
    EXPECT_EQ(http.SendRequestHead(true), -1);
    EXPECT_TRUE(wrong.LogLines().empty());
  }
  {
    ReferenceServer again({"--cert", certs.goodChain, "--key", certs.key, "--port", std::to_string(port)});
    ASSERT_EQ(again.port, port);
    EXPECT_FALSE(TlsGet(again, "localhost"));
    EXPECT_TRUE(TlsGet(again, "localhost"));
  }
}

// Connections to one server from several threads at once, as a worker and
// a report sender make them: each one succeeds, resumed or not.
TEST(QuenServer, TlsSessionsSharedByThreads) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  TlsSession::ClearSessionCache();
  ReferenceServer server({"--cert", certs.goodChain, "--key", certs.key});
  ASSERT_GT(server.port, 0);
  constexpr int kThreads = 3;
  constexpr int kEach = 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) TlsGet(server, "localhost");
    });
  }
  for (std::thread& t : threads) t.join();
  const std::vector<bool> resumed = LoggedResumes(server, kThreads * kEach);
  EXPECT_EQ(resumed.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_NE(std::find(resumed.begin(), resumed.end(), true), resumed.end());
}

// The server keeps connections unless told not to, closes one idle past its
// time-out, and logs whether each request came on a kept connection; over
// TLS a kept connection takes one handshake for both requests.
TEST(QuenServer, KeepsConnectionsAsSwitched) {
  const TestCertificates& certs = TestCertificates::Get();
  ::setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string scheme;
    int pauseMs;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"default", {}, "http", 0, true},
      {"refused", {"--no-keep-alive"}, "http", 0, false},
      {"idle past the time-out", {"--keep-alive-timeout", "1"}, "http", 1500, false},
      {"idle within the time-out", {"--keep-alive-timeout", "2"}, "http", 300, true},
      {"tls", {"--cert", certs.goodChain, "--key", certs.key}, "https", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server(c.args);
    ASSERT_GT(server.port, 0);
    ConnectionKeeper keeper;
    for (int i = 0; i < 2; ++i) {
      if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      ConnectionKeeper::Lease lease(keeper, W(server.Url("/gen/1000", c.scheme)));
      EXPECT_EQ(lease->IsReused(), i == 1 && c.kept);
      ASSERT_TRUE(lease.Open());
      ASSERT_EQ(lease->SendRequestHead(true), 0);
      ASSERT_TRUE(lease->ReadFinalResponse());
      EXPECT_EQ(lease->GetHeader("Connection").Lower() == "close", c.name == "refused");
      EXPECT_EQ(Download(*lease).size(), 1000u);
      lease->SetBodyRead();
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 200 && (lines = server.LogLines()).size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"reused\":false,\"connection_request\":1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(c.kept ? "\"reused\":true,\"connection_request\":2"
                                   : "\"reused\":false,\"connection_request\":1"),
              std::string::npos)
        << lines[1];
    if (c.scheme == "https") {
      EXPECT_EQ(LoggedResumes(server, 2), (std::vector<bool>{false, false}));
    }
  }
}
