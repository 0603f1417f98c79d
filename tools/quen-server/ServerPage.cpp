#include "ServerPage.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "MultipartReader.h"

const char ServerPage::kStashedContentType[] = "X-Quen-Content-Type";
const std::size_t ServerPage::kMaxFieldBytes = 1 << 20;
const int ServerPage::kReadTimeoutSeconds = 30;

namespace {

// Bytes read from a socket at most at once when a body is read directly.
const std::size_t kDirectBlock = 1 << 20;

// The socket of a request, found by its two addresses among the process's
// descriptors: the library offers no handle. -1 when not found.
int SocketOf(const httplib::Request& req) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  int found = -1;
  while (dirent* e = ::readdir(d)) {
    int fd = std::atoi(e->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    auto portOf = [](const sockaddr_storage& a) -> int {
      if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
      if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
      return -1;
    };
    char peerText[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, peerText, sizeof peerText);
    else if (peer.ss_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, peerText, sizeof peerText);
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port &&
        req.remote_addr == peerText) {
      found = fd;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Reads up to `want` bytes that are there, waiting only while none are.
// 0 when the peer closed, failed or stayed silent past the read timeout.
std::size_t ReadSome(int fd, char* buf, std::size_t want) {
  std::size_t have = 0;
  while (have < want) {
    ssize_t got = ::recv(fd, buf + have, want - have, MSG_DONTWAIT);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (have > 0) break;
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, ServerPage::kReadTimeoutSeconds * 1000);
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
    }
    break;
  }
  return have;
}

// The same through a TLS connection. A record read whole may hold more
// than asked for: the library's next read of the connection gets the rest
// from the SSL object, as it would have without us.
std::size_t ReadSomeTls(SSL* ssl, int fd, char* buf, std::size_t want) {
  std::size_t have = 0;
  while (have < want) {
    if (SSL_pending(ssl) == 0) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, have > 0 ? 0 : ServerPage::kReadTimeoutSeconds * 1000);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
    }
    const int ask = static_cast<int>(std::min<std::size_t>(want - have, 1 << 30));
    const int got = SSL_read(ssl, buf + have, ask);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
      continue;
    }
    // Readable but no application bytes yet (a ticket, a partial record):
    // look again; anything else ends the body here.
    if (SSL_get_error(ssl, got) == SSL_ERROR_WANT_READ) continue;
    break;
  }
  return have;
}

}  // namespace

std::string ServerPage::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::uint64_t ServerPage::ConnectionId(const httplib::Request& req) {
  const int fd = req.ssl ? SSL_get_fd(req.ssl) : SocketOf(req);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_ino);
}

// A cut must reach the peer as a closed connection without any further byte.
void ServerPage::CutConnection(const httplib::Request& req) {
  int fd = SocketOf(req);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void ServerPage::ResetConnection(const httplib::Request& req) {
  const int fd = req.ssl ? SSL_get_fd(req.ssl) : SocketOf(req);
  if (fd < 0) return;
  // Dissolving the association (connect to AF_UNSPEC) makes Linux send a
  // reset at once, while the descriptor stays the library's to close.
  sockaddr sa{};
  sa.sa_family = AF_UNSPEC;
  ::connect(fd, &sa, sizeof sa);
}

void ServerPage::SendInterim(const httplib::Request& req, const std::vector<int>& statuses) {
  if (statuses.empty()) return;
  std::string heads;
  for (int status : statuses) {
    const std::string code = std::to_string(status);
    switch (status) {
      case 100: heads += "HTTP/1.1 100 Continue\r\n"; break;
      case 101: heads += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"; break;
      case 102: heads += "HTTP/1.1 102 Processing\r\n"; break;
      case 103: heads += "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload; as=style\r\n"; break;
      default: heads += "HTTP/1.1 " + code + " Interim\r\n"; break;
    }
    heads += "X-Interim: " + code + "\r\n\r\n";
  }
  if (req.ssl) {
    // The library lends the connection const; while the handler runs the
    // connection is this handler's alone.
    SSL_write(const_cast<SSL*>(static_cast<const SSL*>(req.ssl)), heads.data(), static_cast<int>(heads.size()));
    return;
  }
  const int fd = SocketOf(req);
  for (std::size_t sent = 0; fd >= 0 && sent < heads.size();) {
    const ssize_t n = ::send(fd, heads.data() + sent, heads.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

DirectBody ServerPage::Direct(const httplib::Request& req) const {
  DirectBody direct;
  // This library reads a request head through a buffer of one receive
  // block (over TLS: from the SSL object, which keeps the rest of its
  // record), and hands the next bytes over as the first block of the body;
  // after that block the body is read from the socket, or the SSL object,
  // as it comes, in blocks far larger than the library's.
  if (std::strncmp(CPPHTTPLIB_VERSION, "0.11.", 5) != 0) return direct;
  if (!req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) return direct;
  const std::string text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return direct;
  direct.length = std::stoll(text);
  if (req.ssl) {
    // The library lends the connection const; while the handler runs the
    // connection is this handler's alone.
    direct.tls = const_cast<SSL*>(static_cast<const SSL*>(req.ssl));
    direct.socket = SSL_get_fd(req.ssl);
  } else {
    direct.socket = SocketOf(req);
  }
  return direct;
}

std::string ServerPage::First(const Pairs& fields, const std::string& name, bool* present) {
  for (const auto& f : fields) {
    if (f.first == name) {
      if (present) *present = true;
      return f.second;
    }
  }
  if (present) *present = false;
  return std::string();
}

bool ServerPage::FeedBody(const httplib::ContentReader& reader, std::int64_t closeAfter, bool multipart,
                          MultipartReader& parts, std::int64_t& body,
                          const std::function<bool()>& stopNow, const DirectBody& direct) {
  body = 0;
  bool cut = closeAfter == 0;
  if (cut) return true;
  auto take = [&](const char* d, std::size_t n) {
    std::size_t use = n;
    if (closeAfter >= 0 && body + static_cast<std::int64_t>(n) >= closeAfter) {
      use = static_cast<std::size_t>(closeAfter - body);
      cut = true;
    }
    body += static_cast<std::int64_t>(use);
    if (multipart && !parts.Failed()) parts.Feed(d, use);
    if (stopNow && stopNow()) cut = true;
    return !cut;
  };
  if (direct.socket < 0) {
    reader(take);
    return cut;
  }
  // The library's first block, then the socket; the library is told to stop
  // reading, and the next request on the connection starts where this body ends.
  reader([&](const char* d, std::size_t n) {
    take(d, n);
    return false;
  });
  thread_local std::vector<char> block(kDirectBlock);
  while (!cut && body < direct.length) {
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), direct.length - body));
    std::size_t got = direct.tls ? ReadSomeTls(static_cast<SSL*>(direct.tls), direct.socket, block.data(), want)
                                 : ReadSome(direct.socket, block.data(), want);
    if (got == 0) break;
    take(block.data(), got);
  }
  return cut;
}

void ServerPage::Delay(std::int64_t ms) const {
  // In slices, so that stopping the server does not wait for a long delay.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!services_.stopping && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string ServerPage::LogHead(const httplib::Request& req, const Context& ctx, const char* page) const {
  std::string h = "{";
  bool first = true;
  for (const auto& kv : req.headers) {
    // The library files the socket's addresses among the headers.
    if (kv.first == "LOCAL_ADDR" || kv.first == "LOCAL_PORT" || kv.first == "REMOTE_ADDR" ||
        kv.first == "REMOTE_PORT")
      continue;
    std::string name = kv.first == kStashedContentType ? "Content-Type" : kv.first;
    std::string used;
    if (!first) h += ",";
    first = false;
    h += JsonLog::Quote(name) + ":" +
         JsonLog::Quote(JsonLog::ToUtf8(kv.second, services_.legacyCharset, &used));
  }
  h += "}";
  std::string query;
  std::size_t q = req.target.find('?');
  if (q != std::string::npos) query = req.target.substr(q + 1);
  return "{\"seq\":" + std::to_string(++services_.seq) + ",\"time\":\"" + Now() +
         "\",\"method\":" + JsonLog::Quote(req.method) + ",\"path\":" + JsonLog::Quote(ctx.fullPath) +
         ",\"page\":\"" + page + "\",\"query\":" + JsonLog::Quote(query) +
         ",\"switches\":" + JsonLog::Quote(ctx.sw.Describe()) + TlsField(req) +
         ",\"reused\":" + (ctx.reused ? "true" : "false") +
         ",\"connection_request\":" + std::to_string(ctx.connectionRequest) + ",\"headers\":" + h;
}

std::string ServerPage::TlsField(const httplib::Request& req) {
  if (!req.ssl) return std::string();
  return std::string(",\"tls_resumed\":") + (SSL_session_reused(req.ssl) == 1 ? "true" : "false");
}
