#include "net/HttpConnection.h"

#include <chrono>
#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>
#include <wx/tokenzr.h>

#include "net/Charset.h"
#include "net/UrlText.h"

namespace {

// UTF-16 order: code points from U+10000 sort as their lead surrogate, i.e.
// below U+E000..U+FFFF.
unsigned Utf16Key(wxUniChar::value_type c) {
  return c >= 0x10000 ? 0xD800u + ((c - 0x10000) >> 10) : static_cast<unsigned>(c);
}

// Leading decimal digits of text; false when there are none or they overflow.
bool LeadingDecimal(const wxString& text, std::int64_t limit, std::int64_t& value) {
  value = 0;
  bool any = false;
  for (wxUniChar c : text) {
    if (c < '0' || c > '9') break;
    any = true;
    value = value * 10 + (c - '0');
    if (value > limit) return false;
  }
  return any;
}

// Leading hex digits of bytes; false when there are none or they overflow.
// A line without digits (empty, "zz", ";ext", "-1") is no size, least of
// all the 0 that ends a body.
bool LeadingHex(const std::string& line, std::int64_t limit, std::int64_t& value) {
  value = 0;
  bool any = false;
  for (char ch : line) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else break;
    any = true;
    value = value * 16 + d;
    if (value > limit) return false;
  }
  return any;
}

bool BreaksLine(const wxString& text) {
  for (wxUniChar c : text) {
    if (c == '\r' || c == '\n' || c == 0) return true;
  }
  return false;
}

// Bytes that would split or end the request line go out percent-encoded.
std::string EncodeTargetBytes(const std::string& in) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c <= 0x20 || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Utf8(const wxString& s) {
  const wxScopedCharBuffer b = s.utf8_str();
  return std::string(b.data(), b.length());
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

}  // namespace

bool Utf16Less::operator()(const wxString& a, const wxString& b) const {
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    const unsigned ka = Utf16Key((*ia).GetValue()), kb = Utf16Key((*ib).GetValue());
    if (ka != kb) return ka < kb;
    if ((*ia) != (*ib)) return (*ia).GetValue() < (*ib).GetValue();
  }
  return ia == a.end() && ib != b.end();
}

HttpConnection::HttpConnection() : m_socket(CSimpleSocket::SocketTypeTcp) {}

HttpConnection::~HttpConnection() { Close(); }

void HttpConnection::ParseUrl(const wxString& url) {
  const UrlParts parts = UrlText::Split(url);
  m_host = parts.host;
  m_path = parts.path;
  m_query = parts.query;
  m_port = parts.port;
  m_secure = parts.secure;
}

std::string HttpConnection::ServerKey(const wxString& url) { return UrlText::Origin(url); }

bool HttpConnection::Connect(const wxString& url, bool waitReady) {
  ParseUrl(url);
  m_aheadPos = m_aheadEnd = 0;
  m_reused = false;
  if (m_secure && !m_tls.InitTls()) return false;

  // An IPv6 literal goes to the resolver and to TLS without its brackets.
  const wxString bare = UrlText::BareHost(m_host);
  const std::string host = Charset::ToBytes(bare, *Charset::System());
  if (host.empty() || m_port <= 0 || !m_socket.Initialize()) return false;
  if (!m_socket.Open(host.c_str(), static_cast<std::uint16_t>(m_port))) return false;
  if (waitReady) m_socket.Select(10, 10000);
  m_socket.SetReceiveTimeout(m_ioTimeoutSec, 0);
  m_socket.SetSendTimeout(m_ioTimeoutSec, 0);
  if (m_secure) return m_tls.StartTls(m_socket, Utf8(bare), m_port);
  return true;
}

void HttpConnection::PrepareReuse(const wxString& url) {
  ParseUrl(url);
  m_headers.clear();
  m_extra.clear();
  m_status = 0;
  m_http11 = false;
  m_bodyRead = false;
  m_answerBytes = 0;
  m_requestLeft = -1;
  m_endedEarly = false;
  m_reused = true;
}

bool HttpConnection::CanBeKept() const {
  if (!m_socket.IsSocketValid() || m_socket.IsAborted() || !m_http11 || !m_bodyRead) return false;
  // A byte past the body means the framing was not what the server sent.
  if (m_aheadPos != m_aheadEnd || m_status / 100 == 1) return false;
  // Both framings at once: a sign of a broken or hostile intermediary, and
  // whatever follows this answer cannot be trusted to start where it ends.
  if (HasHeader("Transfer-Encoding") && HasHeader("Content-Length")) return false;
  wxStringTokenizer tokens(GetHeader("Connection").Lower(), ", \t", wxTOKEN_STRTOK);
  while (tokens.HasMoreTokens())
    if (tokens.GetNextToken() == "close") return false;
  return !m_secure || m_tls.IsSound();
}

bool HttpConnection::IsIdleUsable() const {
  return m_socket.IsQuiet() && (!m_secure || m_tls.IsSound());
}

void HttpConnection::SetHeader(const wxString& name, const wxString& value) {
  m_headers[name] = value;
}

void HttpConnection::SetFileSize(std::int64_t size) {
  m_extra = wxString::Format("_filesize=%lld", static_cast<long long>(size));
}

bool HttpConnection::BuildRequestHead(bool isGet, std::string& head) {
  head.clear();
  m_answerBytes = 0;
  m_bodyRead = false;
  m_endedEarly = false;
  m_requestLeft = -1;
  // Only plain HTTP on its own port goes without one; https names 443 as well.
  m_headers["HOST"] = !m_secure && m_port == kHttpPort ? m_host : wxString::Format("%s:%d", m_host, m_port);
  for (const auto& entry : m_headers) {
    // A line break or NUL would let a value start a header or a body of its
    // own: such a request is refused rather than altered.
    if (entry.first.empty() || BreaksLine(entry.first) || entry.first.Contains(":") ||
        BreaksLine(entry.second))
      return false;
  }
  head = isGet ? "GET " : "POST ";
  // An empty path is no request target; the server root is meant.
  head += m_path.empty() ? std::string("/") : EncodeTargetBytes(Utf8(m_path));
  if (!m_query.empty()) {
    head += "?" + EncodeTargetBytes(Utf8(m_query));
    if (!m_extra.empty()) head += "&" + Utf8(m_extra);
  }
  head += " HTTP/1.1\r\n";
  for (const auto& entry : m_headers) {
    head += Utf8(entry.first);
    head += ": ";
    head += Utf8(entry.second);
    head += "\r\n";
  }
  head += "\r\n";
  std::int64_t bodyLength = 0;
  const auto length = m_headers.find("Content-Length");
  if (length == m_headers.end() || LeadingDecimal(length->second, INT64_MAX / 2, bodyLength))
    m_requestLeft = static_cast<std::int64_t>(head.size()) + bodyLength;
  return true;
}

bool HttpConnection::MayWrite(std::int64_t n) {
  // The last chance to tell a server that closed the kept connection from
  // one that may read the whole request and act on it.
  if (m_requestLeft >= 0 && n >= m_requestLeft && m_socket.IsEndedByPeer()) {
    m_endedEarly = true;
    return false;
  }
  return true;
}

void HttpConnection::Wrote(std::int64_t n, bool whole) {
  if (m_requestLeft >= 0) m_requestLeft = std::max<std::int64_t>(0, m_requestLeft - n);
  // A write that failed left the request's last byte unwritten; a close or
  // reset that came first is why.
  if (!whole && m_socket.IsEndedByPeer()) m_endedEarly = true;
}

int HttpConnection::SendRequestHead(bool isGet) {
  if (!m_socket.IsSocketValid()) return -1;
  std::string head;
  if (!BuildRequestHead(isGet, head)) return -1;
  return Send(head.data(), static_cast<int>(head.size()));
}

int HttpConnection::Send(const void* data, int length) {
  if (length <= 0 || data == nullptr || !m_socket.IsSocketValid()) return -1;
  if (!MayWrite(length)) return -1;
  if (m_secure) {
    const int n = m_tls.Write(data, length);
    m_lastCount = n;
    Wrote(std::max(n, 0), n == length);
    return n <= 0 ? -1 : 0;
  }
  // A short send would silently drop the rest of the block: keep sending.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  int sent = 0;
  while (sent < length) {
    const int n = m_socket.Send(bytes + sent, static_cast<std::size_t>(length - sent));
    if (n <= 0) break;
    sent += n;
  }
  m_lastCount = sent;
  Wrote(sent, sent == length);
  return sent <= 0 || sent < length ? -1 : 0;
}

FileSpanResult HttpConnection::SendFileSpan(const ReadOnlyFile& file, std::int64_t offset,
                                           std::int64_t count) {
  m_lastCount = 0;
  if (count < 0 || !file.IsOpen() || !m_socket.IsSocketValid()) return FileSpanResult::SendFailed;
  std::int64_t sent = 0;
  while (sent < count) {
    const std::int64_t want = std::min<std::int64_t>(count - sent, INT_MAX);
    if (!MayWrite(want)) return FileSpanResult::SendFailed;
    if (m_secure) {
      if (m_fileBlock.empty()) m_fileBlock.resize(kFileReadBlock);
      const std::int64_t step = std::min<std::int64_t>(want, static_cast<std::int64_t>(m_fileBlock.size()));
      // A short read is the file shrinking: nothing of it goes out.
      if (file.ReadAt(offset + sent, m_fileBlock.data(), static_cast<std::size_t>(step)) != step)
        return FileSpanResult::FileFailed;
      const bool whole = m_tls.Write(m_fileBlock.data(), static_cast<int>(step)) == step;
      Wrote(whole ? step : 0, whole);
      if (!whole) return FileSpanResult::SendFailed;
      sent += step;
    } else {
      const std::int64_t n = m_socket.SendFile(file, offset + sent, static_cast<std::size_t>(want));
      Wrote(std::max<std::int64_t>(n, 0), n > 0);
      if (n < 0) return FileSpanResult::SendFailed;
      if (n == 0) return FileSpanResult::FileFailed;
      sent += n;
    }
    m_lastCount = static_cast<int>(std::min<std::int64_t>(sent, INT_MAX));
  }
  return FileSpanResult::Sent;
}

int HttpConnection::Receive(void* buffer, int length) {
  if (length <= 0 || buffer == nullptr || !m_socket.IsSocketValid()) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  RetryBudget budget;
  int received = 0;
  while (received < length) {
    // One socket read never asks for more than a block, so a huge length
    // does not make the kit's buffer huge as well.
    const int n = ReadOnce(out + received, std::min(length - received, kSocketReadBlock), budget);
    if (n <= 0) return -1;
    received += n;
  }
  m_lastCount = received;
  return 0;
}

int HttpConnection::TakeAhead(std::uint8_t* out, int length) {
  // A stop ends the exchange even when bytes are still at hand.
  if (m_socket.IsAborted()) return -1;
  const std::size_t n = std::min(static_cast<std::size_t>(length), m_aheadEnd - m_aheadPos);
  std::memcpy(out, m_ahead.data() + m_aheadPos, n);
  m_aheadPos += n;
  return static_cast<int>(n);
}

int HttpConnection::ReadOnce(std::uint8_t* out, int length, RetryBudget& budget) {
  if (m_aheadPos < m_aheadEnd) return TakeAhead(out, length);
  return ReadTransport(out, length, budget);
}

bool HttpConnection::NextByte(std::uint8_t& b) {
  if (!m_socket.IsSocketValid()) return false;
  if (m_aheadPos == m_aheadEnd) {
    if (m_ahead.size() < static_cast<std::size_t>(kLineReadBlock)) m_ahead.resize(kLineReadBlock);
    // Each refill has the retries one Receive has.
    RetryBudget budget;
    const int n = ReadTransport(m_ahead.data(), kLineReadBlock, budget);
    if (n <= 0) return false;
    m_aheadPos = 0;
    m_aheadEnd = static_cast<std::size_t>(n);
  } else if (m_socket.IsAborted()) {
    return false;
  }
  b = m_ahead[m_aheadPos++];
  return true;
}

int HttpConnection::ReadTransport(std::uint8_t* out, int length, RetryBudget& budget) {
  if (m_secure) {
    const int n = m_tls.Read(out, length);
    if (n > 0) m_answerBytes += n;
    return m_socket.IsAborted() ? -1 : n;
  }
  for (;;) {
    if (m_socket.IsAborted()) return -1;
    const int n = m_socket.Receive(length);
    // An abort shuts the socket down, which reads like an orderly close.
    if (m_socket.IsAborted()) return -1;
    if (n >= 0) {
      if (n > 0) std::memcpy(out, m_socket.GetData(), static_cast<std::size_t>(n));
      m_answerBytes += n;
      return n;
    }
    if (m_socket.GetSocketError() == CSimpleSocket::SocketConnectionReset) return -1;
    if (ProbeOwnServer()) {
      // A server that accepts connections but never answers this one must
      // not hold the caller forever.
      if (++budget.probeRetries > kMaxProbeRetries) return -1;
    } else {
      if (m_socket.IsAborted() || budget.failedProbes == kMaxFailedProbes) return -1;
      ++budget.failedProbes;
    }
    Pause();
  }
}

bool HttpConnection::ReadToClose(std::string& out, std::size_t limit) {
  out.clear();
  if (!m_socket.IsSocketValid()) return false;
  RetryBudget budget;
  std::vector<std::uint8_t> block(kTextReadBlock);
  for (;;) {
    const int n = ReadOnce(block.data(), static_cast<int>(block.size()), budget);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > limit) return false;
    out.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(n));
  }
}

int HttpConnection::ReceiveSome(void* buffer, int length) {
  if (length <= 0 || buffer == nullptr || !m_socket.IsSocketValid()) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  int n = 0;
  if (m_aheadPos < m_aheadEnd) {
    // Bytes read past the head are the body's first.
    n = TakeAhead(out, length);
    if (n < 0) return -1;
  } else if (m_secure) {
    // 0 is the peer's close_notify; an unexpected end is an error.
    n = m_tls.Read(out, length);
    if (n < 0 || m_socket.IsAborted()) return -1;
    m_answerBytes += n;
  } else {
    n = m_socket.Receive(std::min(length, kSocketReadBlock));
    // An abort shuts the socket down, which reads like an orderly close.
    if (n < 0 || m_socket.IsAborted()) return -1;
    if (n > 0) std::memcpy(out, m_socket.GetData(), static_cast<std::size_t>(n));
    m_answerBytes += n;
  }
  m_lastCount = n;
  return n;
}

namespace {

bool ProbeWith(CActiveSocket& probe, const wxString& host, int port) {
  if (port <= 0 || port > 65535) return false;
  const std::string bytes = Charset::ToBytes(UrlText::BareHost(host), *Charset::System());
  if (bytes.empty()) return false;
  if (!probe.Initialize() || !probe.SetNonblocking()) return false;
  if (probe.Open(bytes.c_str(), static_cast<std::uint16_t>(port))) return true;
  // Only a connect still under way is worth the longer wait; a refusal is final.
  if (probe.GetSocketError() != CSimpleSocket::SocketTimedout) return false;
  return probe.Select(30, 30000);
}

}  // namespace

bool HttpConnection::ProbeServer(const wxString& host, int port) {
  CActiveSocket probe(CSimpleSocket::SocketTypeTcp);
  return ProbeWith(probe, host, port);
}

bool HttpConnection::ProbeOwnServer() {
  CActiveSocket probe(CSimpleSocket::SocketTypeTcp);
  {
    std::lock_guard<std::mutex> hold(m_probeLock);
    if (m_socket.IsAborted()) return false;
    m_probe = &probe;
  }
  const bool reachable = ProbeWith(probe, wxString(m_socket.GetServerAddr()), m_socket.GetServerPort());
  std::lock_guard<std::mutex> hold(m_probeLock);
  m_probe = nullptr;
  return reachable;
}

void HttpConnection::Abort() {
  std::lock_guard<std::mutex> hold(m_probeLock);
  m_socket.Abort();
  if (m_probe) m_probe->Abort();
}

bool HttpConnection::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  int cr = 0, lf = 0;
  while (!(cr == 1 && lf == 1)) {
    if (line.size() >= limit) return false;
    std::uint8_t b = 0;
    if (!NextByte(b)) return false;
    line += static_cast<char>(b);
    if (b == '\r') ++cr;
    else if (b == '\n') ++lf;
    else cr = lf = 0;
  }
  return true;
}

bool HttpConnection::ReadExactly(std::string& out, std::size_t n) {
  out.resize(n);
  if (n == 0) return true;
  return Receive(&out[0], static_cast<int>(n)) == 0;
}

int HttpConnection::ReadResponseHead() {
  std::string bytes;
  std::size_t lineLength = 0;
  int cr = 0, lf = 0;
  while (!(cr == 2 && lf == 2)) {
    std::uint8_t b = 0;
    if (!NextByte(b)) return -1;
    bytes += static_cast<char>(b);
    if (b == '\r' || b == '\n') {
      lineLength = 0;
      if (b == '\r') ++cr;
      else ++lf;
    } else {
      cr = lf = 0;
      ++lineLength;
    }
    if (bytes.size() > kMaxHeadBytes || lineLength > kMaxHeaderLineBytes) return -1;
  }

  wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  if (text.empty()) text = Charset::FromBytes(bytes, *Charset::System());
  // One header in yet another charset (a Korean file name, say) must not cost
  // the status: one byte per character keeps every ASCII line exact.
  if (text.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());

  m_headers.clear();
  m_http11 = false;
  m_bodyRead = false;
  int status = 0;
  bool first = true;
  wxStringTokenizer lines(text, "\r\n", wxTOKEN_STRTOK);
  while (lines.HasMoreTokens()) {
    const wxString line = lines.GetNextToken();
    if (first) {
      first = false;
      wxStringTokenizer words(line, " ", wxTOKEN_STRTOK);
      // HTTP/1.1 and later keep the connection unless told otherwise.
      const wxString version = words.HasMoreTokens() ? words.GetNextToken() : wxString();
      m_http11 = version.StartsWith("HTTP/") && version != "HTTP/1.0" && version != "HTTP/0.9";
      if (words.HasMoreTokens()) {
        std::int64_t v = 0;
        if (LeadingDecimal(words.GetNextToken(), INT_MAX, v)) status = static_cast<int>(v);
      }
      continue;
    }
    const int colon = line.Find(':');
    wxString name = colon == wxNOT_FOUND ? line : line.Left(colon);
    wxString value = colon == wxNOT_FOUND ? wxString() : line.Mid(colon + 1);
    value.Trim(true).Trim(false);
    m_headers[name] = value;
  }
  m_status = status;
  return status;
}

bool HttpConnection::ReadFinalResponse() {
  // Interim answers (100 Continue, 102, 103 Early Hints) come before the
  // final one and are skipped whole, headers included; 101 would switch to
  // another protocol, which no request here asks for.
  for (int interim = 0; interim <= kMaxInterimAnswers; ++interim) {
    const int status = ReadResponseHead();
    if (status < 0 || status == kSwitchingProtocols) return false;
    if (status / 100 != 1) return status / 100 == 2;
  }
  return false;
}

bool HttpConnection::IsResponseOk() {
  for (;;) {
    if (!ReadFinalResponse()) return false;
    if (m_status != 100) return true;
  }
}

wxString HttpConnection::GetHeader(const wxString& name) const {
  const wxString wanted = name.Lower();
  for (const auto& entry : m_headers) {
    if (entry.first.Lower() == wanted) return entry.second;
  }
  return wxString();
}

bool HttpConnection::HasHeader(const wxString& name) const {
  const wxString wanted = name.Lower();
  for (const auto& entry : m_headers) {
    if (entry.first.Lower() == wanted) return true;
  }
  return false;
}

HttpConnection::Framing HttpConnection::GetFraming() const {
  // Transfer-Encoding wins over Content-Length; any coding but chunked
  // alone, as spelled here, would hand over bytes that are not the body's.
  const wxString coding = GetHeader("Transfer-Encoding");
  if (!coding.empty()) return coding == "chunked" ? Framing::Chunked : Framing::Unreadable;
  if (!GetHeader("Content-Length").empty()) return Framing::Length;
  return Framing::Close;
}

wxString HttpConnection::ReadBody(const wxString& charset) {
  const std::unique_ptr<wxMBConv> named = Charset::ForName(charset);
  const wxString encoding = GetHeader("Content-Encoding");

  switch (GetFraming()) {
    case Framing::Unreadable:
      return wxString();
    case Framing::Chunked: {
      std::string body;
      for (;;) {
        std::string line;
        if (!ReadLine(line, kMaxChunkLineBytes)) return wxString();
        std::int64_t size = 0;
        if (!LeadingHex(line, static_cast<std::int64_t>(kMaxTextBodyBytes), size)) return wxString();
        if (size == 0) {
          if (!ReadTrailer()) return wxString();
          break;
        }
        if (body.size() + static_cast<std::size_t>(size) > kMaxTextBodyBytes) return wxString();
        std::string chunk;
        if (!ReadExactly(chunk, static_cast<std::size_t>(size) + 2)) return wxString();
        body.append(chunk, 0, chunk.size() - 2);
      }
      wxString text = Charset::FromBytes(body, *named);
      if (text.empty()) text = wxString::FromUTF8(body.data(), body.size());
      if (text.empty()) text = Charset::FromBytes(body, *Charset::System());
      return text;
    }
    case Framing::Length: {
      const wxString lengthText = GetHeader("Content-Length");
      // A negative, oversized or overflowing length is refused: nothing is read.
      const wxUniChar first = lengthText[0];
      if (first == '-' || first == '+') return wxString();
      std::int64_t length = 0;
      const bool digits = first >= '0' && first <= '9';
      if (!LeadingDecimal(lengthText, static_cast<std::int64_t>(kMaxTextBodyBytes), length) && digits)
        return wxString();
      if (length == 0) {
        m_bodyRead = true;
        return wxString();
      }
      if (encoding == "gzip") return wxString();
      std::string body;
      // A body cut short is no answer: callers get empty text, not a fragment.
      if (!ReadExactly(body, static_cast<std::size_t>(length))) return wxString();
      m_bodyRead = true;
      wxString text = Charset::FromBytes(body, *named);
      if (text.empty()) text = Charset::FromBytes(body, *Charset::System());
      if (text.empty()) text = wxString::FromUTF8(body.data(), body.size());
      return text;
    }
    case Framing::Close:
      break;
  }

  // Neither a length nor chunks: the body runs to the close (PHP's own
  // server answers so), within the same limit as a body with a length.
  if (!BodyEndsAtClose() || encoding == "gzip") return wxString();
  std::string body;
  if (!ReadToClose(body, kMaxTextBodyBytes)) return wxString();
  wxString text = Charset::FromBytes(body, *named);
  if (text.empty()) text = Charset::FromBytes(body, *Charset::System());
  if (text.empty()) text = wxString::FromUTF8(body.data(), body.size());
  return text;
}

bool HttpConnection::BodyEndsAtClose() const {
  // 1xx, 204 and 304 never carry a body: waiting for a close there could
  // wait for ever on a server that keeps the connection.
  if (m_status / 100 == 1 || m_status == 204 || m_status == 304) return false;
  // Any framing header, even one not understood or a length that was not
  // read, means the close is not the end.
  for (const auto& entry : m_headers) {
    const wxString name = entry.first.Lower();
    if (name == "content-length" || name == "transfer-encoding") return false;
  }
  return true;
}

int HttpConnection::ReadChunkSize(bool isFirst) {
  std::string line;
  // The previous chunk's data ends with CR LF right away; anything before
  // it means the chunk was longer than announced.
  if (!isFirst && (!ReadLine(line, kMaxChunkLineBytes) || line != "\r\n")) return -1;
  if (!ReadLine(line, kMaxChunkLineBytes)) return -1;
  std::int64_t size = 0;
  // The size travels as a 32-bit count: a larger one is refused.
  if (!LeadingHex(line, INT_MAX, size)) return -1;
  // The body is whole at the last chunk; a trailer that does not come only
  // costs the connection, never the body.
  if (size == 0) ReadTrailer();
  return static_cast<int>(size);
}

bool HttpConnection::ReadTrailer() {
  std::size_t total = 0;
  for (;;) {
    std::string line;
    if (!ReadLine(line, kMaxHeaderLineBytes)) return false;
    if (line == "\r\n") break;
    total += line.size();
    if (total > kMaxHeadBytes) return false;
  }
  m_bodyRead = true;
  return true;
}

void HttpConnection::Close() {
  m_headers.clear();
  m_aheadPos = m_aheadEnd = 0;
  // A stopped exchange leaves no session to resume.
  m_tls.Release(m_socket.IsAborted());
  m_socket.Close();
}
