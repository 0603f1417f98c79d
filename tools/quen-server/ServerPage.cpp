#include "ServerPage.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "MultipartReader.h"

const char ServerPage::kStashedContentType[] = "X-Quen-Content-Type";
const std::size_t ServerPage::kMaxFieldBytes = 1 << 20;

std::string ServerPage::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The socket is found by its two addresses: the library offers no handle,
// and a cut must reach the peer as a closed connection without any further
// byte.
void ServerPage::CutConnection(const httplib::Request& req) {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return;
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
      ::shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  ::closedir(d);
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
                          const std::function<bool()>& stopNow) {
  body = 0;
  bool cut = closeAfter == 0;
  if (cut) return true;
  reader([&](const char* d, std::size_t n) {
    std::size_t take = n;
    if (closeAfter >= 0 && body + static_cast<std::int64_t>(n) >= closeAfter) {
      take = static_cast<std::size_t>(closeAfter - body);
      cut = true;
    }
    body += static_cast<std::int64_t>(take);
    if (multipart && !parts.Failed()) parts.Feed(d, take);
    if (stopNow && stopNow()) cut = true;
    return !cut;
  });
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
         ",\"switches\":" + JsonLog::Quote(ctx.sw.Describe()) + TlsField(req) + ",\"headers\":" + h;
}

std::string ServerPage::TlsField(const httplib::Request& req) {
  if (!req.ssl) return std::string();
  return std::string(",\"tls_resumed\":") + (SSL_session_reused(req.ssl) == 1 ? "true" : "false");
}
