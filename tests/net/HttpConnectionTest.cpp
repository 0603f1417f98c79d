// HttpConnection against scripted loopback peers: the request bytes on the
// wire, response heads, bodies, chunk sizes, limits and the receive retries.
#include <arpa/inet.h>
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
#include "support/LoopbackPorts.h"
#include "net/HttpConnection.h"

namespace {

// Converts with the string's explicit length, so embedded NUL and non-ASCII bytes are kept; U
// below does the reverse, so results can be compared as raw UTF-8 bytes.
wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() { return loopback::FreePort(); }

// Sends a GET head for url after `prepare`, returns what the peer read.
std::string WireHead(const std::string& pathAndQuery,
                     const std::function<void(HttpConnection&)>& prepare, bool isGet = true,
                     int* result = nullptr, int* port = nullptr) {
  // Written on the peer's thread and read here only after peer.Join, which orders the write before
  // the return.
  std::string seen;
  // The script reads everything the client sends until the connection ends, so seen holds the
  // complete head plus anything sent after it.
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& c) { seen = c.ReadAll(); });
  // Callers need the port because the expected HOST line names it.
  if (port) *port = peer.Port();
  {
    // The braces end http before peer.Join, so the peer's ReadAll can finish when the client side
    // goes away.
    HttpConnection http;
    // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(http.Connect(W(peer.Url(pathAndQuery))));
    prepare(http);
    // The result code is handed back only when asked for; the refusal cases expect -1 here.
    const int rc = http.SendRequestHead(isGet);
    if (result) *result = rc;
  }
  peer.Join();
  return seen;
}

}  // namespace

// Each case connects to a fresh peer and compares the complete head, so nothing but the request
// line and HOST may appear when no header was set.
TEST(HttpRequestHead, RequestLineFromUrlAndFileSize) {
  struct Case {
    std::string pathAndQuery;
    long long fileSize;  // < 0: SetFileSize not called
    bool isGet;
    std::string line;
  };
  // The file size is appended only when the URL already has a query. 5000000000 needs more than 32
  // bits, so the value must go out whole and not wrapped. 0 still counts as a size; only the -1
  // cases skip the call.
  const std::vector<Case> cases = {
      {"/a?b=1", 42, true, "GET /a?b=1&_filesize=42 HTTP/1.1"},
      {"/a", 42, true, "GET /a HTTP/1.1"},  // no query: no file-size parameter
      {"/a?b=1", -1, false, "POST /a?b=1 HTTP/1.1"},
      {"/dl?x=1", 0, true, "GET /dl?x=1&_filesize=0 HTTP/1.1"},
      {"/big?x=1", 5000000000LL, true, "GET /big?x=1&_filesize=5000000000 HTTP/1.1"},
      {"", -1, true, "GET / HTTP/1.1"},  // an empty path asks for the root
      {"/p%41/q?r=%7e&s", -1, true, "GET /p%41/q?r=%7e&s HTTP/1.1"},  // escapes stay
      // Bytes that would split the request line go out percent-encoded.
      {"/a b/c?x=1 2", -1, true, "GET /a%20b/c?x=1%202 HTTP/1.1"},
      {"/x\r\nEvil: 1?q=\t\x7f", -1, true, "GET /x%0d%0aEvil:%201?q=%09%7f HTTP/1.1"},
      {"/\xed\x95\x9c.txt", -1, true, "GET /%ed%95%9c.txt HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathAndQuery);
    int port = 0;
    // The lambda calls SetFileSize only for sizes of 0 or more, so -1 leaves the URL without the
    // parameter.
    const std::string head = WireHead(
        c.pathAndQuery, [&](HttpConnection& h) { if (c.fileSize >= 0) h.SetFileSize(c.fileSize); },
        c.isGet, nullptr, &port);
    // HOST is spelled in capitals and carries the peer's port, which is not plain HTTP's 80.
    EXPECT_EQ(head, c.line + "\r\nHOST: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  }
}

// The expected order is plain byte order: every capital sorts before every lower-case letter, so
// x-lower comes last. HOST takes its place by its own bytes, after Cookie and before Range.
TEST(HttpRequestHead, HeadersGoOutOnceSortedCaseSensitively) {
  int port = 0;
  const std::string head = WireHead(
      "/f.bin?id=7",
      [](HttpConnection& h) {
        // User-Agent is set twice further down; only the second value may reach the wire, and only
        // once.
        h.SetHeader("User-Agent", "UA/1");
        h.SetHeader("x-lower", "sorts after capitals");
        h.SetHeader("Accept", "*/*");
        h.SetHeader("Range", "bytes=10-");
        // The value passes through W, and the peer expects the very same UTF-8 bytes back, with no
        // re-encoding.
        h.SetHeader("Cookie", W("a=1; b=\xed\x95\x9c"));
        h.SetHeader("Cache-Control", "no-cache");
        h.SetHeader("User-Agent", "UA/2");  // replaces the first value
        // Set after the headers and still applied, because the request line is built when the head
        // is sent.
        h.SetFileSize(10);
      },
      true, nullptr, &port);
  EXPECT_EQ(head,
            "GET /f.bin?id=7&_filesize=10 HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Cache-Control: no-cache\r\n"
            "Cookie: a=1; b=\xed\x95\x9c\r\n"
            "HOST: 127.0.0.1:" + std::to_string(port) + "\r\n"
            "Range: bytes=10-\r\n"
            "User-Agent: UA/2\r\n"
            "x-lower: sorts after capitals\r\n"
            "\r\n");
}

// A header carrying CR, LF or NUL, or a name with a colon, would let the text start a header line
// of its own. Each case expects the whole head to be refused, and nothing at all to be written.
TEST(HttpRequestHead, LineBreakOrNulInHeaderIsRefusedAndNothingSent) {
  struct Case {
    wxString name;
    wxString value;
  };
  // The cases cover CR LF, a bare LF, a bare CR, a NUL inside the value, a line break in the name
  // and a colon in the name.
  const std::vector<Case> cases = {
      {"Cookie", "a=1\r\nX-Injected: 1"},
      {"Cookie", "a=1\nX-Injected: 1"},
      {"User-Agent", "UA\rX"},
      {"User-Agent", wxString(L"UA\0X", 4)},
      {"X-Bad\r\nName", "v"},
      {"X:Colon", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U(c.name) + "=" + U(c.value));
    int rc = 0;
    const std::string seen = WireHead("/x?y=1", [&](HttpConnection& h) {
      // A valid header is set first, so the test also shows that the refusal drops the entire head
      // and not only the bad line.
      h.SetHeader("Accept", "*/*");
      h.SetHeader(c.name, c.value);
    }, true, &rc);
    // -1 from SendRequestHead together with an empty read at the peer means no part of the head
    // left the client.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(seen, "");
  }
}

// The port a URL names always holds; the scheme gives one only when the
// URL names none. Host names the port unless it is plain HTTP's own.
TEST(HttpRequestHead, PortInTheUrlAlwaysHolds) {
  // ParseUrl and BuildRequestHead are exercised without a connection, so every case here runs
  // without a peer.
  struct Case {
    std::string url;
    int port;
    bool secure;
    std::string host;
    std::string key;
  };
  // The expectations show HOST keeps even :443 for https, and drops the port only for http on 80.
  // ServerKey always carries a lower-case scheme and an explicit port, so differently spelled URLs
  // for the same server give the same key.
  const std::vector<Case> cases = {
      {"https://files.example/a", 443, true, "files.example:443", "https://files.example:443"},
      {"https://files.example:80/a", 80, true, "files.example:80", "https://files.example:80"},
      {"https://files.example:8443/a", 8443, true, "files.example:8443", "https://files.example:8443"},
      {"https://files.example:443/a", 443, true, "files.example:443", "https://files.example:443"},
      {"http://files.example/a", 80, false, "files.example", "http://files.example:80"},
      {"http://files.example:80/a", 80, false, "files.example", "http://files.example:80"},
      {"http://files.example:443/a", 443, false, "files.example:443", "http://files.example:443"},
      // The scheme in any case, as browsers read it: never in clear.
      {"HTTPS://files.example/a", 443, true, "files.example:443", "https://files.example:443"},
      {"Http://files.example/a", 80, false, "files.example", "http://files.example:80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpConnection http;
    http.ParseUrl(c.url);
    EXPECT_EQ(http.GetPort(), c.port);
    EXPECT_EQ(http.IsSecure(), c.secure);
    // ServerKey is static and takes the URL itself, so it does not depend on ParseUrl having been
    // called.
    EXPECT_EQ(HttpConnection::ServerKey(W(c.url)), c.key);
    std::string head;
    // ASSERT, because comparing a head that failed to build would only add noise.
    ASSERT_TRUE(http.BuildRequestHead(true, head));
    EXPECT_EQ(head, "GET /a HTTP/1.1\r\nHOST: " + c.host + "\r\n\r\n");
  }
  // The connection attempt itself goes to the port named (a TLS peer on a
  // port of its own stands for a server on 80).
  HttpConnection http;
  // Even though the attempt fails, the address and port it used stay readable afterwards.
  EXPECT_FALSE(http.Connect("https://127.0.0.1:80/a"));
  EXPECT_EQ(http.GetServerAddr(), "127.0.0.1");
  EXPECT_EQ(http.GetServerPort(), 80);
}

// Covered here are a port with no listener, a host name under the reserved .invalid domain that
// never resolves, a port above 65535, port 0, and text with no scheme.
TEST(HttpConnect, FailsForUnreachableOrMalformedTargets) {
  const std::vector<std::string> urls = {
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x",
      "http://no-such-host.invalid/x",
      "http://127.0.0.1:99999/x",
      "http://127.0.0.1:0/x",
      "not a url",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    HttpConnection http;
    EXPECT_FALSE(http.Connect(url));
    // After a failed Connect, sending must report -1 and not touch a socket that does not exist.
    EXPECT_EQ(http.SendRequestHead(true), -1);
  }
}

// Each case checks what ReadFinalResponse returns, the status it leaves behind, and header
// lookups; an empty expected value also stands for a header that must not be found.
TEST(HttpResponseHead, FinalResponseAndHeaderTable) {
  struct Case {
    std::string name;
    std::string response;
    size_t piece;  // 0: one write
    bool ok;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // This answer packs in extra spaces around the code and the values, a lower-case name, a
  // duplicate and an empty value. The cases expect trimmed values, lookups that ignore letter
  // case, and the later duplicate winning.
  const std::string spaced =
      "HTTP/1.1    204    No Content\r\n"
      "Content-Length:   12  \r\n"
      "content-type: text/plain\r\n"
      "X-Dup: a\r\nX-Dup: b\r\n"
      "Location: http://h:8/y\r\n"
      "X-Empty:\r\n"
      "\r\n";
  // Per the expectations, only 2xx counts as success, yet 302 and 500 still leave their status and
  // headers readable. A line with no code gives status 0, and a code followed by letters is read
  // from its leading digits. Headers from a 100 answer are dropped with it.
  const std::vector<Case> cases = {
      {"continue then ok",
       "HTTP/1.1 100 Continue\r\nX-First: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Second: 2\r\n\r\n", 0, true,
       200, {{"X-First", ""}, {"x-second", "2"}}},
      {"two continues", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 201 Created\r\n\r\n",
       0, true, 201, {}},
      {"redirect is not followed", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n", 0, false,
       302, {{"location", "/elsewhere"}}},
      {"server error", "HTTP/1.1 500 Oops\r\n\r\n", 0, false, 500, {}},
      {"spacing and letter case", spaced, 0, true, 204,
       {{"Content-Length", "12"}, {"Content-Type", "text/plain"}, {"x-dup", "b"},
        {"Location", "http://h:8/y"}, {"X-Empty", ""}, {"Missing", ""}}},
      {"head in many packets", spaced, 1, true, 204, {{"Content-Length", "12"}, {"X-Dup", "b"}}},
      {"head in three-byte packets", spaced, 3, true, 204, {{"content-length", "12"}}},
      {"no status code", "HTTP/1.1\r\nA: 1\r\n\r\n", 0, false, 0, {{"A", "1"}}},
      {"code with trailing letters", "HTTP/1.1 200x OK\r\n\r\n", 0, true, 200, {}},
      {"peer closes inside the head", "HTTP/1.1 200 OK\r\nX: 1", 0, false, 0, {}},
      {"peer closes after a continue", "HTTP/1.1 100 Continue\r\n\r\n", 0, false, 100, {}},
      // A file name in EUC-KR bytes is neither UTF-8 nor the locale's charset:
      // the status and the other headers must still be read.
      {"header bytes in neither UTF-8 nor the locale's charset",
       "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"\xc7\xd1.txt\"\r\n"
       "Content-Length: 0\r\n\r\n",
       0, true, 200, {{"Content-Length", "0"}, {"X-None", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer reads the request head before answering, so the answer always follows the request.
    // A non-zero piece sends the answer in slices of that many bytes, so the head has to be put
    // back together across many reads.
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      if (c.piece) conn.SendInPieces(c.response, c.piece);
      else conn.Send(c.response);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/r"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    // A close partway through the head, or right after a 100, gives false. The status then shows
    // how far reading got: 0 before any status line, 100 after the interim one.
    EXPECT_EQ(http.ReadFinalResponse(), c.ok);
    EXPECT_EQ(http.GetStatus(), c.status);
    // The header name is streamed into the failure message, so a failing lookup says which header
    // it was.
    for (const auto& h : c.headers) EXPECT_EQ(U(http.GetHeader(h.first)), h.second) << h.first;
    peer.Join();
  }
}

// Interim answers before the final one are read whole and skipped, headers
// included, whatever their status; 101 would switch protocols and fails, and
// so does an endless run of interim answers.
TEST(HttpResponseHead, InterimAnswersAreSkippedAnd101Fails) {
  struct Case {
    std::string name;
    std::string response;
    bool ok;
    int status;
    std::string body;  // what the final answer's body reads as
  };
  std::string endless;
  // One interim answer more than the limit, so the final 200 is never reached and the status stays
  // 102.
  for (int i = 0; i <= HttpConnection::kMaxInterimAnswers; ++i) endless += "HTTP/1.1 102 Processing\r\n\r\n";
  const std::vector<Case> cases = {
      {"103 with hints", "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\nLink: </b.js>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200, "ok"},
      {"102", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", true, 201, "ok"},
      {"several kinds", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 199 Misc\r\nX-A: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       true, 200, "ok"},
      // An interim answer's Content-Length says nothing of the final body.
      {"interim with a length", "HTTP/1.1 103 Early Hints\r\nContent-Length: 9\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200, "ok"},
      {"interim before a refusal", "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", false, 404, ""},
      {"101", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", false, 101, ""},
      {"101 after a 103", "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 101 Switching Protocols\r\n\r\n", false, 101, ""},
      {"endless interim answers", endless + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 102, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice, once through IsResponseOk and once through ReadFinalResponse, and both
    // must agree on result and status.
    for (bool isResponseOk : {false, true}) {
      LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
        conn.ReadHead();
        conn.Send(c.response);
      });
      HttpConnection http;
      ASSERT_TRUE(http.Connect(W(peer.Url("/r"))));
      ASSERT_EQ(http.SendRequestHead(true), 0);
      EXPECT_EQ(isResponseOk ? http.IsResponseOk() : http.ReadFinalResponse(), c.ok);
      EXPECT_EQ(http.GetStatus(), c.status);
      if (c.ok) {
        // The case whose 103 carries Content-Length: 9 still reads ok here, so interim answers
        // never set the final body's length.
        EXPECT_EQ(U(http.ReadBody("UTF-8")), c.body);
        // The interim answers' headers are gone with them.
        EXPECT_EQ(U(http.GetHeader("Link")), "");
        EXPECT_EQ(U(http.GetHeader("X-A")), "");
      }
      // Closed before the join so the next round starts from a fresh connection and a fresh peer.
      http.Close();
      peer.Join();
    }
  }
}

TEST(HttpResponseHead, IsResponseOkMatchesFinalResponse) {
  // The empty answer means the peer closes without writing anything, which must read as failure
  // and not hang.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true},
      {"HTTP/1.1 404 Not Found\r\n\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send(c.first);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    // false sends the head as a POST with no body; the peer reads only the head, so nothing else
    // is needed.
    ASSERT_EQ(http.SendRequestHead(false), 0);
    EXPECT_EQ(http.IsResponseOk(), c.second) << c.first;
    peer.Join();
  }
}

TEST(HttpResponseHead, OversizedHeadOrLineIsRefused) {
  // Short padding lines keep every line under the line limit, so only the total head size can trip
  // in the last case.
  std::string manyLines = "HTTP/1.1 200 OK\r\n";
  while (manyLines.size() <= HttpConnection::kMaxHeadBytes) manyLines += "X-Pad: 0123456789abcdef\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"long header line",
       "HTTP/1.1 200 OK\r\nX-Long: " + std::string(HttpConnection::kMaxHeaderLineBytes, 'a') + "\r\n\r\n"},
      {"long status line", "HTTP/1.1 200 " + std::string(HttpConnection::kMaxHeaderLineBytes, 'b') + "\r\n\r\n"},
      {"head too large", manyLines + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send(c.second);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    // Once the head is refused, a second read must not succeed on the bytes that follow it either.
    EXPECT_EQ(http.ReadResponseHead(), -1);
    EXPECT_FALSE(http.ReadFinalResponse());
    http.Close();
    peer.Join();
  }
}

TEST(HttpBody, ReadBodyByLengthOrChunks) {
  struct Case {
    std::string name;
    std::string response;  // head and body
    std::string charset;
    std::string text;      // expected text, UTF-8
    std::string leftover;  // bytes that must still be unread afterwards
  };
  // 300000 bytes span many reads, so both length-framed and close-ended bodies must be gathered
  // across them.
  const std::string big(300000, 'z');
  // The expectations: the body comes back converted from charset to UTF-8, and text is all or
  // nothing, so a refused or broken body gives an empty string even when some chunks were fine.
  // leftover lists the bytes after the point where reading stopped: whatever was refused is still
  // unread, and after a good body only what follows its framing is left. Chunked is matched in
  // lower case only. A chunk size above the text limit is refused after its size line, so that
  // line is gone.
  const std::vector<Case> cases = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "UTF-8", "hello", ""},
      {"length leaves the rest", "HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhelloMORE", "UTF-8",
       "hello", "MORE"},
      {"large length", "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + big, "UTF-8", big, ""},
      {"chunked with extension",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n0\r\n\r\n",
       "UTF-8", "hello", ""},
      {"chunked in pieces with trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n<a>\r\nA\r\n0123456789\r\n"
       "2\r\n\r\n\r\n0\r\nX-Trailer: t\r\n\r\n",
       "UTF-8", "<a>0123456789\r\n", ""},
      {"gzip is not read",
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Encoding: gzip\r\n\r\n" + std::string("\x1f\x8b\x08\x00", 4),
       "UTF-8", "", std::string("\x1f\x8b\x08\x00", 4)},
      // Neither length nor chunks: the body runs to the peer's close.
      {"ended by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nunframed", "UTF-8",
       "unframed", ""},
      {"ended by the close, HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\n<code>\xc7\xd1</code>", "EUC-KR",
       "<code>\xed\x95\x9c</code>", ""},
      {"ended by the close, large", "HTTP/1.1 200 OK\r\n\r\n" + big, "UTF-8", big, ""},
      {"ended by the close, above the text limit",
       "HTTP/1.1 200 OK\r\n\r\n" + std::string(HttpConnection::kMaxTextBodyBytes + 1, 'a'), "UTF-8", "",
       ""},
      {"ended by the close, gzip is not read",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + std::string("\x1f\x8b\x08\x00", 4),
       "UTF-8", "", std::string("\x1f\x8b\x08\x00", 4)},
      {"chunked spelled differently", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "UTF-8", "", "5\r\nhello\r\n0\r\n\r\n"},
      {"negative length refused", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", "UTF-8", "",
       "hello"},
      {"absurd length refused", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello",
       "UTF-8", "", "hello"},
      {"length above the text limit refused",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(HttpConnection::kMaxTextBodyBytes + 1) +
           "\r\n\r\nhello",
       "UTF-8", "", "hello"},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhell", "UTF-8", "", ""},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "UTF-8", "", ""},
      {"size line without digits first", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello",
       "UTF-8", "", "hello"},
      {"empty size line after a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n\r\nmore", "UTF-8", "", "more"},
      {"extension without a size after a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n;x\r\nmore", "UTF-8", "", "more"},
      {"chunk size above the text limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n", "UTF-8",
       "", "hello\r\n0\r\n\r\n"},
      {"EUC-KR answer", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n<code>\xc7\xd1\xb1\xdb</code>", "EUC-KR",
       "<code>\xed\x95\x9c\xea\xb8\x80</code>", ""},
      {"CP949-only syllable in EUC-KR", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\x8c\x63", "EUC-KR",
       "\xeb\x98\xa0", ""},
      {"UTF-8 answer, chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n\xed\x95\x9c\xea\xb8\x80\r\n0\r\n\r\n",
       "UTF-8", "\xed\x95\x9c\xea\xb8\x80", ""},
      // The trailer is read with the body, so the connection can carry more.
      {"chunked with a trailer, then more",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\nnext",
       "UTF-8", "ok", "next"},
      // Transfer-Encoding wins over Content-Length, whatever the length says
      // and wherever it stands.
      {"chunked with the body's length",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\nnext",
       "UTF-8", "hello", "next"},
      {"chunked with a length that cuts a chunk line",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\ncontent-length: 7\r\n\r\n"
       "3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\nnext",
       "UTF-8", "hello", "next"},
      {"chunked with a length of 0",
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "UTF-8", "hello", ""},
      // A coding never asked for: its bytes are not the body's, whatever the length.
      {"another coding with a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: gzip, chunked\r\n\r\nhello",
       "UTF-8", "", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send(c.response);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/body"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    // ReadBody takes the charset name; U turns the result back into UTF-8 bytes to compare with
    // text.
    const std::string got = U(http.ReadBody(W(c.charset)));
    // Sizes and heads only: a large body printed whole buries the report.
    EXPECT_TRUE(got == c.text) << got.size() << " bytes: " << got.substr(0, 60) << " / expected "
                               << c.text.size() << " bytes: " << c.text.substr(0, 60);
    // Receive must fill exactly leftover.size() bytes. This proves the body reader stopped at its
    // framing and consumed nothing beyond it. Cases with an empty leftover are not probed, because
    // their peer has nothing more to send.
    if (!c.leftover.empty()) {
      std::string rest(c.leftover.size(), '\0');
      // 0 means the buffer was filled completely; a short read would fail here.
      ASSERT_EQ(http.Receive(&rest[0], static_cast<int>(rest.size())), 0);
      EXPECT_EQ(rest, c.leftover);
    }
    http.Close();
    peer.Join();
  }
}

// Where the head says there is no body, ReadBody must not wait for a close
// that a server keeping the connection never sends; and a body cut by a
// reset is not taken for one ended by the close.
TEST(HttpBody, NoBodyIsReadAsEmptyWithoutWaitingForTheClose) {
  struct Case {
    std::string name;
    std::string response;
    bool reset;  // the peer resets the connection after the answer
  };
  const std::vector<Case> cases = {
      {"204", "HTTP/1.1 204 No Content\r\n\r\n", false},
      {"304", "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n", false},
      {"length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false},
      {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false},
      {"cut by a reset", "HTTP/1.1 200 OK\r\n\r\n<code>partial", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send(c.response);
      // The pause lets the answer reach the client before the reset. The reset turns the rest into
      // an error, which must give "", not the partial text.
      if (c.reset) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        conn.Reset();
      } else {
        conn.ReadAll();  // keeps the connection until the client closes it
      }
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/none"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    // The result is ignored, because GetStatus and ReadBody are what this test checks.
    http.ReadFinalResponse();  // 304 is no success, but its head is read
    // A status above 0 confirms the head was parsed before the body is timed.
    ASSERT_GT(http.GetStatus(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(U(http.ReadBody("UTF-8")), "");
    // Waiting for the close would take the 30-second receive time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    http.Close();
    peer.Join();
  }
}

TEST(HttpBody, ChunkSizesForStreaming) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<int> sizes;  // results of successive ReadChunkSize calls
  };
  // 26 bytes, which is 1a in hex, the size announced for it in the first case.
  const std::string data26 = "abcdefghijklmnopqrstuvwxyz";
  // Expected results per call: a size, 0 at the last chunk, -1 on anything malformed. 100000000 in
  // hex is 2^32, one more than 32 bits hold. The endless line is all digits with no line break, so
  // only the length limit can end it.
  const std::vector<Case> cases = {
      {"three chunks", "5\r\nhello\r\n1a;ext=1\r\n" + data26 + "\r\n0\r\n\r\n", {5, 26, 0}},
      {"upper-case hex", "FF\r\n" + std::string(255, 'x') + "\r\n0\r\n\r\n", {255, 0}},
      {"last chunk with an extension", "0;ext=1\r\n\r\n", {0}},
      // Only digits that read 0 end a body; a line without any is no size.
      {"empty size line", "\r\n", {-1}},
      {"letters only", "zz\r\n", {-1}},
      {"extension without a size", ";ext\r\n", {-1}},
      {"negative size", "-1\r\n", {-1}},
      {"empty line after a chunk", "5\r\nhello\r\n\r\n", {5, -1}},
      {"letters after a chunk", "5\r\nhello\r\nzz\r\n", {5, -1}},
      {"negative after a chunk", "5\r\nhello\r\n-1\r\n", {5, -1}},
      {"chunk longer than announced", "5\r\nhelloXX\r\n0\r\n\r\n", {5, -1}},
      {"size beyond 32 bits refused", "100000000\r\n", {-1}},
      {"closed inside a size line", "5\r\nhello\r\n1", {5, -1}},
      {"endless size line refused", std::string(HttpConnection::kMaxChunkLineBytes + 10, '1'), {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/file"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    // The lookup is in lower case and the value must match exactly, so the stream really is
    // chunked.
    ASSERT_EQ(U(http.GetHeader("transfer-encoding")), "chunked");
    std::string got;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // true only on the first call. Later calls start right after a chunk's data, and the case
      // with two extra bytes after hello shows that they expect the chunk's closing line break
      // there, and fail otherwise.
      const int n = http.ReadChunkSize(i == 0);
      ASSERT_EQ(n, c.sizes[i]) << "call " << i;
      // Only positive sizes are followed by a data read; 0 ends the body and -1 ends the case.
      if (n > 0) {
        std::string block(static_cast<size_t>(n), '\0');
        ASSERT_EQ(http.Receive(&block[0], n), 0);
        // GetLastCount reports the bytes moved by the last Receive, here the entire chunk.
        EXPECT_EQ(http.GetLastCount(), n);
        got += block;
      }
    }
    // Content is compared only where three chunks are read in full; the other cases stop at a size
    // result.
    if (c.name == "three chunks") {
      EXPECT_EQ(got, "hello" + data26);
    }
    http.Close();
    peer.Join();
  }
}

TEST(HttpReceive, PeerCloseOrResetFailsAtOnce) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    LoopbackPeer peer([&](LoopbackPeer& p, PeerConnection& conn) {
      conn.ReadHead();
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
      p.CloseListener();  // a probe would fail too, but none is made
      if (reset) conn.Reset();
    });
    HttpConnection http;
    // A short wait keeps the failure paths quick.
    http.SetIoTimeout(1);
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    // Joining first ensures the close or reset has happened before the client reads on.
    peer.Join();
    char buf[100];
    // Two of the three buffered body bytes are still there, so this read succeeds even though the
    // peer is gone.
    http.Receive(buf, 2);
    EXPECT_EQ(http.GetLastCount(), 2);
    // 100 bytes are asked for while only one is buffered and the peer has gone, so the whole read
    // fails and does not return a part.
    EXPECT_EQ(http.Receive(buf, 100), -1);
    EXPECT_EQ(http.GetLastCount(), 2);  // unchanged by the failure
  }
}

TEST(HttpReceive, RetriesWhileServerAcceptsProbes) {
  // The answer comes only once the peer has seen the client's probe.
  LoopbackPeer peer([&](LoopbackPeer& p, PeerConnection& conn) {
    conn.ReadHead();
    // The script waits here for a new connection on its listener, which is the client's probe.
    // Only after that does the answer go out, so Receive must outlast its first wait. An ASSERT
    // failure only returns from the lambda.
    ASSERT_TRUE(p.AcceptAndClose());
    conn.Send("late");
  });
  HttpConnection http;
  // A short wait lets the first receive time out quickly, which brings on the probe.
  http.SetIoTimeout(1);
  ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
  ASSERT_EQ(http.SendRequestHead(true), 0);
  char buf[4];
  // 0 with all four bytes filled shows that the wait resumed after the probe and was not
  // abandoned.
  ASSERT_EQ(http.Receive(buf, 4), 0);
  EXPECT_EQ(std::string(buf, 4), "late");
  http.Close();
  peer.Join();
}

TEST(HttpReceive, GivesUpWhenServerIsGoneOrRetriesRunOut) {
  // Gone: the listener is closed, so every probe fails; the fourth ends it.
  {
    LoopbackPeer peer([&](LoopbackPeer& p, PeerConnection& conn) {
      conn.ReadHead();
      p.CloseListener();
      conn.ReadAll();  // silent until the client gives up
    });
    HttpConnection http;
    http.SetIoTimeout(1);
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    char buf[4];
    EXPECT_EQ(http.Receive(buf, 4), -1);
    http.Close();
    peer.Join();
  }
  // Still accepting but never answering: the retries are bounded.
  {
    int probes = 0;
    LoopbackPeer peer([&](LoopbackPeer& p, PeerConnection& conn) {
      conn.ReadHead();
      // Accepting one probe more than kMaxProbeRetries, each accepted probe gives the client
      // reason to wait again, so only the bound can end Receive.
      for (int i = 0; i <= HttpConnection::kMaxProbeRetries; ++i) {
        if (p.AcceptAndClose()) ++probes;
      }
      // The script holds the connection silently until the client gives up and closes.
      conn.ReadAll();
    });
    HttpConnection http;
    http.SetIoTimeout(1);
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    char buf[4];
    EXPECT_EQ(http.Receive(buf, 4), -1);
    http.Close();
    peer.Join();
    // Every probe the loop waited for arrived, kMaxProbeRetries + 1 in all.
    EXPECT_EQ(probes, HttpConnection::kMaxProbeRetries + 1);
  }
}

TEST(HttpProbe, ProbeServerTellsListeningFromClosed) {
  // The script makes one AcceptAndClose, so only the reachable case is answered by the listener.
  // The other cases never reach it.
  LoopbackPeer peer([](LoopbackPeer& p, PeerConnection&) { p.AcceptAndClose(); });
  struct Case {
    wxString host;
    int port;
    bool reachable;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", peer.Port(), true},
      {"127.0.0.1", ClosedPort(), false},
      {"", peer.Port(), false},
      {"127.0.0.1", 0, false},
  };
  // The first connection goes to the script, the probe to AcceptAndClose.
  HttpConnection first;
  ASSERT_TRUE(first.Connect(W(peer.Url("/"))));
  // The expected results: an empty host or port 0 counts as unreachable, just like a port with no
  // listener.
  for (const Case& c : cases) EXPECT_EQ(HttpConnection::ProbeServer(c.host, c.port), c.reachable) << c.port;
  first.Close();
  peer.Join();
}

TEST(HttpSend, LargeBlocksArriveWholeAndInOrder) {
  // One MiB, sent four times, well above what socket buffers hold at once, so Send has to carry on
  // through partial writes.
  std::string block(1 << 20, '\0');
  // Each byte depends on its position, and the i / 251 term breaks the 256-byte period of i * 7. A
  // lost, doubled or reordered piece therefore shows in the final comparison.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
  std::string seen;
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
    conn.ReadHead();
    // The peer drains all four blocks before answering. Without this the client's sends would
    // stall once the buffers filled.
    seen = conn.ReadExactly(block.size() * 4);
    conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  HttpConnection http;
  ASSERT_TRUE(http.Connect(W(peer.Url("/up"))));
  // The length is set before the head goes out, so the POST announces all four blocks.
  http.SetHeader("Content-Length", wxString::Format("%zu", block.size() * 4));
  ASSERT_EQ(http.SendRequestHead(false), 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(http.Send(block.data(), static_cast<int>(block.size())), 0);
    // The count covers the entire block, not just the last partial write.
    EXPECT_EQ(http.GetLastCount(), static_cast<int>(block.size()));
  }
  // IsResponseOk reads the answer head only after all body bytes are sent.
  ASSERT_TRUE(http.IsResponseOk());
  EXPECT_EQ(U(http.ReadBody("UTF-8")), "ok");
  http.Close();
  peer.Join();
  // EXPECT_TRUE with == keeps a failure from printing four MiB of bytes.
  EXPECT_TRUE(seen == block + block + block + block);
}

// A busy process may hand out descriptors numbered past 1024; waiting on
// such a socket must work like on any other.
TEST(HttpProbe, ProbeWorksWithHighDescriptorNumbers) {
  LoopbackPeer peer([](LoopbackPeer& p, PeerConnection&) { p.AcceptAndClose(); });
  HttpConnection first;
  ASSERT_TRUE(first.Connect(W(peer.Url("/"))));
  std::vector<int> held;
  // Descriptors are handed out lowest free number first, so dup below climbs through consecutive
  // free numbers starting above base.
  const int base = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(base, 0);
  // The loop stops once a held descriptor is numbered 1100 or more, or when dup fails.
  while (held.empty() || held.back() < 1100) {
    const int fd = ::dup(base);
    if (fd < 0) break;  // the process may open no more
    held.push_back(fd);
  }
  // Everything is closed before skipping, since GTEST_SKIP returns at once and the open
  // descriptors would otherwise stay with later tests.
  if (held.empty() || held.back() < 1100) {
    for (int fd : held) ::close(fd);
    ::close(base);
    first.Close();
    peer.Join();
    GTEST_SKIP() << "the descriptor limit is below 1100 here";
  }
  // With every lower number taken, the probe's socket gets a number above 1100, past the 1024 that
  // select's fd_set can hold.
  EXPECT_TRUE(HttpConnection::ProbeServer("127.0.0.1", peer.Port()));
  for (int fd : held) ::close(fd);
  ::close(base);
  first.Close();
  peer.Join();
}
