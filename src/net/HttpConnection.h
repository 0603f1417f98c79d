// Blocking HTTP/1.1 exchanges over one TCP connection, plain or TLS. The
// connection can carry the next exchange when its answer allows it
// (CanBeKept); ConnectionKeeper holds such connections between exchanges.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <wx/string.h>

#include "net/TlsSession.h"
#include "os/sockets/ActiveSocket.h"
#include "os/files/ReadOnlyFile.h"

// Orders header names by their UTF-16 code units, case-sensitive.
struct Utf16Less {
  bool operator()(const wxString& a, const wxString& b) const;
};

// How sending a span of a file as body bytes ended.
enum class FileSpanResult {
  Sent,        // every byte of the span went out
  SendFailed,  // the connection failed: what went out is cut
  FileFailed,  // the file ended before the span or could not be read
};

class HttpConnection {
public:
  using HeaderTable = std::map<wxString, wxString, Utf16Less>;

  // Limits on what a peer can make us hold or wait for.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr std::size_t kMaxHeaderLineBytes = 8 * 1024;
  static constexpr std::size_t kMaxTextBodyBytes = 8 * 1024 * 1024;
  static constexpr std::size_t kMaxChunkLineBytes = 4 * 1024;
  // Receive retries after a time-out while the server still accepts probes.
  static constexpr int kMaxProbeRetries = 4;
  static constexpr int kMaxFailedProbes = 3;
  static constexpr int kSocketReadBlock = 256 * 1024;
  // Read size for a text body that runs to the close.
  static constexpr std::size_t kTextReadBlock = 16 * 1024;
  // File bytes go through TLS in reads of this size, whatever the caller's span.
  static constexpr std::size_t kFileReadBlock = 256 * 1024;
  // One socket read for heads and chunk-size lines; what it brings past the
  // line is kept for the body.
  static constexpr int kLineReadBlock = 16 * 1024;
  // Interim answers skipped before the final one, at most.
  static constexpr int kMaxInterimAnswers = 16;

  static constexpr int kHttpPort = 80;
  static constexpr int kHttpsPort = 443;
  static constexpr int kSwitchingProtocols = 101;

  // How the body of the answer at hand ends (RFC 9112, 6.3).
  enum class Framing {
    Chunked,     // Transfer-Encoding chunked: any Content-Length is ignored
    Length,      // Content-Length
    Close,       // neither: the body runs to the close
    Unreadable,  // a transfer coding other than chunked, never asked for
  };

  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool Connect(const wxString& url, bool waitReady = true);
  // A kept connection takes its next request, to url on the same server:
  // the last answer's headers and every request header are dropped.
  void PrepareReuse(const wxString& url);
  // The last answer was HTTP/1.1 or later without "Connection: close", its
  // body was read to its framed end with no byte beyond it, and the
  // connection is sound (neither aborted nor failed).
  bool CanBeKept() const;
  // Kept and idle: the server has neither closed the connection nor sent
  // anything unasked.
  bool IsIdleUsable() const;
  // Whether this connection carried an earlier exchange.
  bool IsReused() const { return m_reused; }
  // Whether any byte of an answer arrived since the last request head.
  bool AnswerStarted() const { return m_answerBytes > 0; }
  // The connection was found closed or reset by the server before the last
  // byte of the request at hand was written: the server cannot have read
  // the whole request.
  bool EndedBeforeRequestEnd() const { return m_endedEarly; }
  bool IsAborted() const { return m_socket.IsAborted(); }
  // The caller read a body to the end its length set (a chunked body and
  // ReadBody mark their own end).
  void SetBodyRead() { m_bodyRead = true; }
  // "scheme://host:port" of url, the host in lower case: connections with
  // the same key reach the same server under the same verified name.
  static std::string ServerKey(const wxString& url);
  void SetHeader(const wxString& name, const wxString& value);
  void SetFileSize(std::int64_t size);
  // 0, or -1 when the socket is not open, a header carries CR, LF or NUL, or
  // the send fails.
  int SendRequestHead(bool isGet);
  int Send(const void* data, int length);
  // Sends count bytes of the file from offset as body bytes: on a plain
  // connection the system moves them from the file to the socket, over TLS
  // they are read in blocks of kFileReadBlock. Last count = bytes sent.
  // A span the file cannot fill fails without padding.
  FileSpanResult SendFileSpan(const ReadOnlyFile& file, std::int64_t offset, std::int64_t count);
  int Receive(void* buffer, int length);
  // One read of up to length bytes for a body that ends with the
  // connection: the count, 0 when the peer closed, -1 on an error or a
  // time-out (no retry: the caller's attempt fails).
  int ReceiveSome(void* buffer, int length);
  int GetLastCount() const { return m_lastCount; }
  int ReadResponseHead();
  bool ReadFinalResponse();
  bool IsResponseOk();
  int GetStatus() const { return m_status; }
  wxString GetHeader(const wxString& name) const;
  Framing GetFraming() const;
  wxString ReadBody(const wxString& charset);
  // The next chunk's size, -1 on a failure. At the last chunk (0) the
  // trailer is read as well, which ends the body.
  int ReadChunkSize(bool isFirst);
  void Close();
  // Any thread: ends the exchange at once (a name lookup, a blocked connect,
  // handshake, send or receive, and a reachability probe under way all fail)
  // so a stop never waits for a silent server or resolver. Final.
  void Abort();
  static bool ProbeServer(const wxString& host, int port);

  // The URL split as Connect does it, without connecting.
  void ParseUrl(const wxString& url);
  // The request head SendRequestHead sends (UTF-8); false when a header
  // name or value would break a line.
  bool BuildRequestHead(bool isGet, std::string& head);

  // Receive and send time-out set by Connect (30 seconds unless changed).
  void SetIoTimeout(int seconds) { m_ioTimeoutSec = seconds; }

  const wxString& GetHost() const { return m_host; }
  const wxString& GetPath() const { return m_path; }
  const wxString& GetQuery() const { return m_query; }
  int GetPort() const { return m_port; }
  bool IsSecure() const { return m_secure; }
  // Whether the TLS handshake resumed a session of an earlier connection.
  bool IsTlsResumed() const { return m_tls.IsResumed(); }
  const HeaderTable& GetHeaders() const { return m_headers; }
  // Address and port the last open attempt went to.
  std::string GetServerAddr() const { return m_socket.GetServerAddr(); }
  int GetServerPort() const { return m_socket.GetServerPort(); }

private:
  // Reads one line ending in CR LF; false on a failed receive or an
  // over-long line.
  bool ReadLine(std::string& line, std::size_t limit);
  bool ReadExactly(std::string& out, std::size_t n);

  // Time-out retries of one Receive or one body read.
  struct RetryBudget {
    int failedProbes = 0;
    int probeRetries = 0;
  };
  // One read of up to length bytes into out, from the bytes already read
  // ahead when there are any: the count, 0 when the peer ended the
  // connection in order, -1 on failure or after an Abort.
  int ReadOnce(std::uint8_t* out, int length, RetryBudget& budget);
  // Bytes read past the head (there must be some), at most length.
  int TakeAhead(std::uint8_t* out, int length);
  // One transport read of up to length bytes, bypassing the read-ahead.
  int ReadTransport(std::uint8_t* out, int length, RetryBudget& budget);
  // The next byte of a head or line, refilling the read-ahead with one
  // transport read when it is empty; false as a failed Receive.
  bool NextByte(std::uint8_t& b);
  // Reads to the peer's orderly close; false on a failure, an abort, or more
  // than limit bytes.
  bool ReadToClose(std::string& out, std::size_t limit);
  // Whether an answer without length or chunks has a body that the close
  // ends: not for the statuses that never carry one.
  bool BodyEndsAtClose() const;
  // Reads the trailer of a chunked body up to its empty line.
  bool ReadTrailer();
  // A probe of the connection's own server that Abort reaches.
  bool ProbeOwnServer();
  bool HasHeader(const wxString& name) const;
  // Before a write of n request bytes: false, with nothing written, when
  // the write would end the request but the server has already closed or
  // reset the connection.
  bool MayWrite(std::int64_t n);
  // After a write of request bytes: n went out, and `whole` tells whether
  // the write ended as asked.
  void Wrote(std::int64_t n, bool whole);

  CActiveSocket m_socket;
  HeaderTable m_headers;
  int m_status = 0;
  wxString m_host;
  wxString m_path;
  wxString m_query;
  wxString m_extra;
  int m_port = 80;
  int m_lastCount = 0;
  bool m_secure = false;
  // What the last answer allows for the next exchange.
  bool m_http11 = false;
  bool m_bodyRead = false;
  bool m_reused = false;
  std::int64_t m_answerBytes = 0;
  // Request bytes (head and Content-Length body) still to be written; -1
  // when the length is not known.
  std::int64_t m_requestLeft = -1;
  bool m_endedEarly = false;
  // Bytes read past the line or head at hand: [m_aheadPos, m_aheadEnd).
  std::vector<std::uint8_t> m_ahead;
  std::size_t m_aheadPos = 0;
  std::size_t m_aheadEnd = 0;
  TlsSession m_tls;
  int m_ioTimeoutSec = 30;
  // The probe socket while one runs, for Abort from another thread.
  std::mutex m_probeLock;
  CActiveSocket* m_probe = nullptr;
  // File bytes on their way into TLS; taken on the first secure span.
  std::vector<char> m_fileBlock;
};
