// Response heads and chunk-size lines come through the connection's
// read-ahead: answers cut at awkward places read the same as whole ones,
// the limits hold, and a head costs a few socket reads, not one per byte.
#include <dlfcn.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "net/HttpConnection.h"

namespace {

// recv calls made by the current thread; the peer's thread keeps its own.
thread_local long t_recvCalls = 0;

}  // namespace

// Counts the client's socket reads and passes them on unchanged.
extern "C" ssize_t recv(int fd, void* buf, size_t n, int flags) {
  using RecvFn = ssize_t (*)(int, void*, size_t, int);
  static const RecvFn next = reinterpret_cast<RecvFn>(::dlsym(RTLD_NEXT, "recv"));
  ++t_recvCalls;
  return next(fd, buf, n, flags);
}

namespace {

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
std::string U(const wxString& s) { return std::string(s.utf8_str()); }

// Each piece goes out in its own write, with a pause so that the client
// sees it as a separate arrival.
void SendSegments(PeerConnection& conn, const std::vector<std::string>& segments) {
  for (const std::string& s : segments) {
    conn.Send(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> ByteByByte(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

enum class Reader { Body, ReceiveLength, StreamChunks };

}  // namespace

TEST(HttpReadAhead, AnswersSplitAtAwkwardPlacesReadAlike) {
  const std::string lengthHead = "HTTP/1.1 200 OK\r\nX-Tag: t1\r\nContent-Length: 11\r\n\r\n";
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nX-Tag: t1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string closeHead = "HTTP/1.1 200 OK\r\nX-Tag: t1\r\n\r\n";
  const std::string chunks = "5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n\r\n";
  struct Case {
    std::string name;
    std::vector<std::string> segments;
    Reader reader;
  };
  const std::vector<Case> cases = {
      {"head and body in one segment", {lengthHead + "hello world"}, Reader::Body},
      {"head and body in one segment, received by length", {lengthHead + "hello world"},
       Reader::ReceiveLength},
      {"head byte by byte", Join(ByteByByte(lengthHead), {"hello world"}), Reader::Body},
      {"head byte by byte, received by length", Join(ByteByByte(lengthHead), {"hello world"}),
       Reader::ReceiveLength},
      {"CR LF CR LF across segments",
       {"HTTP/1.1 200 OK\r\nX-Tag: t1\r\nContent-Length: 11\r", "\n\r", "\nhel", "lo world"}, Reader::Body},
      {"CR LF CR LF across segments, body with it",
       {"HTTP/1.1 200 OK\r\nX-Tag: t1\r\nContent-Length: 11\r\n\r", "\nhello", " world"},
       Reader::ReceiveLength},
      {"chunked, all in one segment", {chunkedHead + chunks}, Reader::Body},
      {"chunked, all in one segment, streamed", {chunkedHead + chunks}, Reader::StreamChunks},
      {"chunk lines across segments",
       {chunkedHead + "5\r", "\nhel", "lo\r", "\n6;x", "=1\r\n wor", "ld\r\n0", "\r\n\r\n"}, Reader::Body},
      {"chunk lines across segments, streamed",
       {chunkedHead + "5\r", "\nhel", "lo\r", "\n6;x", "=1\r\n wor", "ld\r\n0", "\r\n\r\n"},
       Reader::StreamChunks},
      {"chunked byte by byte, streamed", Join({chunkedHead}, ByteByByte(chunks)), Reader::StreamChunks},
      {"100 Continue and the real head in one segment",
       {"HTTP/1.1 100 Continue\r\nX-Tag: early\r\n\r\n" + lengthHead + "hello world"}, Reader::Body},
      {"100 Continue and the real head in one segment, received by length",
       {"HTTP/1.1 100 Continue\r\n\r\n" + lengthHead + "hello world"}, Reader::ReceiveLength},
      {"100 Continue split inside the second head",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 2", "00 OK\r\nX-Tag: t1\r\nContent-Length: 11\r\n\r\nhello world"},
       Reader::Body},
      {"body ended by the close, with the head", {closeHead + "hello world"}, Reader::Body},
      {"body ended by the close, after it", {closeHead, "hello", " world"}, Reader::Body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      SendSegments(conn, c.segments);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/a"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    ASSERT_TRUE(http.ReadFinalResponse());
    EXPECT_EQ(http.GetStatus(), 200);
    EXPECT_EQ(U(http.GetHeader("x-tag")), "t1");
    std::string got;
    switch (c.reader) {
      case Reader::Body:
        got = U(http.ReadBody("UTF-8"));
        break;
      case Reader::ReceiveLength: {
        std::string block(11, '\0');
        ASSERT_EQ(http.Receive(&block[0], 11), 0);
        EXPECT_EQ(http.GetLastCount(), 11);
        got = block;
        break;
      }
      case Reader::StreamChunks:
        for (bool first = true;; first = false) {
          const int n = http.ReadChunkSize(first);
          ASSERT_GE(n, 0);
          if (n == 0) break;
          std::string block(static_cast<std::size_t>(n), '\0');
          ASSERT_EQ(http.Receive(&block[0], n), 0);
          got += block;
        }
        break;
    }
    EXPECT_EQ(got, "hello world");
    http.Close();
    peer.Join();
  }
}

// The limits count the bytes of the head, however they arrive: a head over
// the limit that comes in one piece with a body is still refused.
TEST(HttpReadAhead, HeadOverTheLimitIsRefusedWhateverTheSegments) {
  std::string big = "HTTP/1.1 200 OK\r\n";
  while (big.size() <= HttpConnection::kMaxHeadBytes) big += "X-Pad: 0123456789abcdef0123456789\r\n";
  big += "Content-Length: 5\r\n\r\nhello";
  const std::string longLine =
      "HTTP/1.1 200 OK\r\nX-Long: " + std::string(HttpConnection::kMaxHeaderLineBytes + 1, 'a') + "\r\n\r\n";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"head too large, one segment", {big}},
      {"head too large, odd segments", {big.substr(0, 4095), big.substr(4095, 30001), big.substr(34096)}},
      {"line too long, split across it", {longLine.substr(0, 100), longLine.substr(100)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
      conn.ReadHead();
      SendSegments(conn, c.second);
    });
    HttpConnection http;
    ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
    ASSERT_EQ(http.SendRequestHead(true), 0);
    EXPECT_FALSE(http.ReadFinalResponse());
    http.Close();
    peer.Join();
  }
}

// A head of a hundred lines that arrives in one piece costs a handful of
// socket reads, where one read per byte would take thousands.
TEST(HttpReadAhead, HeadIsNotReadOneByteAtATime) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 100; ++i) head += "X-Line-" + std::to_string(i) + ": some value\r\n";
  head += "Transfer-Encoding: chunked\r\n\r\n";
  const std::string body = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
    conn.ReadHead();
    conn.Send(head + body);
  });
  HttpConnection http;
  ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
  ASSERT_EQ(http.SendRequestHead(true), 0);
  const long before = t_recvCalls;
  ASSERT_TRUE(http.ReadFinalResponse());
  EXPECT_EQ(U(http.GetHeader("X-Line-99")), "some value");
  EXPECT_EQ(U(http.ReadBody("UTF-8")), "hello world");
  const long reads = t_recvCalls - before;
  EXPECT_GE(reads, 1);
  EXPECT_LT(reads, 20) << "head of " << head.size() << " bytes";
  http.Close();
  peer.Join();
}

// A stop ends the exchange even while read-ahead bytes wait to be taken.
TEST(HttpReadAhead, AbortWinsOverBytesAlreadyRead) {
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection& conn) {
    conn.ReadHead();
    conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world");
    conn.ReadAll();
  });
  HttpConnection http;
  ASSERT_TRUE(http.Connect(W(peer.Url("/"))));
  ASSERT_EQ(http.SendRequestHead(true), 0);
  ASSERT_TRUE(http.ReadFinalResponse());
  http.Abort();
  char block[11];
  EXPECT_EQ(http.Receive(block, 11), -1);
  http.Close();
  peer.Join();
}
