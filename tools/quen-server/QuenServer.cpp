#include "QuenServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "MultipartReader.h"

namespace {

// Moved aside before routing so that the library hands multipart bodies over
// raw: the reader here streams them and knows the form posts' own layout.
const char kStashedContentType[] = "X-Quen-Content-Type";
const std::size_t kMaxFieldBytes = 1 << 20;

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool ParseInt64(const std::string& s, std::int64_t* out) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Shuts down the socket that carries this request, found by its two
// addresses: the library offers no handle, and a cut must reach the peer
// as a closed connection without any further byte.
void CutConnection(const httplib::Request& req) {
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

// Tag values must not open or close a tag of their own.
std::string TagSafe(std::string s) {
  for (auto& c : s)
    if (c == '<' || c == '>') c = '_';
  return s;
}

class Answer {
public:
  explicit Answer(const Switches& sw) : sw_(sw) {}
  void Tag(const std::string& name, const std::string& value) {
    if (sw_.omit.count(name)) return;
    text_ += "<" + name + ">" + TagSafe(value) + "</" + name + ">";
  }
  const std::string& Text() const { return text_; }

private:
  const Switches& sw_;
  std::string text_;
};

// Converts every text of one request with one charset: the whole form is
// UTF-8, or it is in the legacy charset.
class FormText {
public:
  FormText(const Pairs& fields, const std::string& extra, const std::string& legacy) {
    std::string all = extra;
    for (const auto& f : fields) all += f.first + f.second;
    utf8_ = JsonLog::IsUtf8(all);
    legacy_ = legacy;
    charset_ = utf8_ ? "UTF-8" : legacy;
    if (!utf8_) JsonLog::ToUtf8(all, legacy, &charset_);
  }
  std::string operator()(const std::string& bytes) const {
    if (utf8_) return bytes;
    std::string used;
    return JsonLog::ToUtf8(bytes, legacy_, &used);
  }
  const std::string& Charset() const { return charset_; }

private:
  bool utf8_ = true;
  std::string legacy_;
  std::string charset_;
};

std::string FieldsJson(const Pairs& fields, const FormText& conv) {
  Pairs out;
  for (const auto& f : fields) out.emplace_back(conv(f.first), conv(f.second));
  return JsonLog::Pairs(out);
}

std::string First(const Pairs& fields, const std::string& name, bool* present = nullptr) {
  for (const auto& f : fields) {
    if (f.first == name) {
      if (present) *present = true;
      return f.second;
    }
  }
  if (present) *present = false;
  return std::string();
}

// One upload request as its parts stream in.
struct UploadState {
  const StoreFolder* store = nullptr;
  const Switches* sw = nullptr;
  Pairs fields;
  std::string fieldName, fieldValue;
  bool inFile = false;
  bool sawFile = false;
  bool storing = false;  // this file part goes to the stored file
  UniqueFd out;
  std::vector<std::string> folderParts;
  std::string savedName;
  std::int64_t startSize = -1;
  std::int64_t written = 0;
  std::int64_t fileBytes = 0;
  std::string filePartName, clientPath, fileType;
  std::string errCode, errMsg;

  void Error(const std::string& code, const std::string& msg) {
    if (errCode.empty()) {
      errCode = code;
      errMsg = msg;
    }
  }

  bool Begin(const MultipartPartHeader& h) {
    if (!h.hasFilename) {
      inFile = false;
      fieldName = h.name;
      fieldValue.clear();
      return true;
    }
    inFile = true;
    fileBytes = 0;
    if (sawFile) return true;  // only the first file part is stored
    sawFile = true;
    filePartName = h.name;
    clientPath = h.filename;
    fileType = h.contentType;
    if (First(fields, "_action") != "attachFile") return true;
    OpenTarget();
    return true;
  }

  void OpenTarget() {
    bool hasName = false;
    std::string rawName = First(fields, "_filename", &hasName);
    if (!hasName) {
      Error("1001", "the fields _action and _filename must come before the file part");
      return;
    }
    if (!StoreFolder::SplitFolder(First(fields, "_folder"), &folderParts)) {
      Error("1002", "folder refused");
      return;
    }
    savedName = StoreFolder::CleanName(rawName);
    if (savedName.empty()) {
      Error("1002", "file name refused");
      return;
    }
    UniqueFd dir = store->OpenDir(folderParts, true);
    if (!dir) {
      Error(errno == ELOOP || errno == ENOTDIR ? "1002" : "1003", "folder cannot be used");
      return;
    }
    UniqueFd fd(::openat(dir.Get(), savedName.c_str(),
                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         0644));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Error(errno == ELOOP ? "1002" : "1003", "file cannot be stored");
      return;
    }
    ::flock(fd.Get(), LOCK_EX);  // pieces of one file never interleave
    ::fstat(fd.Get(), &st);
    startSize = st.st_size;
    if (sw->refuseFrom >= 0 && startSize >= sw->refuseFrom) {
      Error("1004", "piece refused");
      return;
    }
    out = std::move(fd);
    storing = true;
  }

  bool Data(const char* d, std::size_t n) {
    if (!inFile) {
      if (fieldValue.size() + n > kMaxFieldBytes) {
        Error("1001", "field too long");
        return false;
      }
      fieldValue.append(d, n);
      return true;
    }
    fileBytes += static_cast<std::int64_t>(n);
    if (!storing || !out) return true;
    std::size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(out.Get(), d + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        Error("1003", "write failed");
        out = UniqueFd();
        return true;  // the rest of the body is still read
      }
      done += static_cast<std::size_t>(w);
      written += w;
    }
    return true;
  }

  bool End() {
    if (inFile) {
      inFile = false;
      if (out) out = UniqueFd();
    } else {
      fields.emplace_back(fieldName, fieldValue);
    }
    return true;
  }
};

// Feeds a request body to the multipart reader, stopping after `closeAfter`
// bytes when that switch is set. Returns true when the body was cut; `body`
// gets the bytes taken. After a malformed part the body is still read to its
// end, unparsed.
bool FeedBody(const httplib::ContentReader& reader, std::int64_t closeAfter, bool multipart,
              MultipartReader& parts, std::int64_t& body) {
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
    return !cut;
  });
  return cut;
}

}  // namespace

struct QuenServer::Context {
  Switches sw;
  std::string prefix;
  std::string fullPath;
  std::string error;
};

// Filled by the pre-routing step and read by the handler that follows on the
// same thread for the same request.
static thread_local std::unique_ptr<QuenServer::Context> tlsContext;

static std::unique_ptr<QuenServer::Context> TakeContext() {
  std::unique_ptr<QuenServer::Context> c = std::move(tlsContext);
  if (!c) c.reset(new QuenServer::Context);
  return c;
}

QuenServer::QuenServer(ServerOptions options) : options_(std::move(options)) {}

QuenServer::~QuenServer() = default;

bool QuenServer::Start(std::string* error) {
  if (!options_.uploadRoot.empty() && !uploads_.Open(options_.uploadRoot, error)) return false;
  if (!options_.filesRoot.empty() && !files_.Open(options_.filesRoot, error)) return false;
  if (!options_.reportsPath.empty() && !reports_.Open(options_.reportsPath, error)) return false;
  if (!options_.logPath.empty() && !log_.Open(options_.logPath, error)) return false;
  if (Secure()) {
    if (options_.keyPath.empty()) {
      *error = "--cert needs --key";
      return false;
    }
    http_.reset(new httplib::SSLServer(options_.certPath.c_str(), options_.keyPath.c_str()));
  } else {
    http_.reset(new httplib::Server);
  }
  if (!http_->is_valid()) {
    *error = "the TLS certificate or key cannot be loaded";
    return false;
  }
  int threads = options_.threads;
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Only SO_REUSEADDR: the library would also set SO_REUSEPORT, and then a
  // second server could bind a port that is already serving.
  http_->set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http_->set_read_timeout(30);
  http_->set_write_timeout(30);
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return PreRoute(req, res) ? httplib::Server::HandlerResponse::Handled
                              : httplib::Server::HandlerResponse::Unhandled;
  });
  http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    HandleGet(req, res);
  });
  http_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
    HandlePost(req, res, reader);
  });
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(options_.bind);
    if (port_ <= 0) {
      *error = "cannot bind " + options_.bind;
      return false;
    }
  } else {
    if (!http_->bind_to_port(options_.bind, options_.port)) {
      *error = "cannot bind " + options_.bind + ":" + std::to_string(options_.port);
      return false;
    }
    port_ = options_.port;
  }
  return true;
}

void QuenServer::Run() { http_->listen_after_bind(); }

void QuenServer::Stop() {
  stopping_ = true;
  if (http_) http_->stop();
}

void QuenServer::Delay(std::int64_t ms) const {
  // In slices, so that stopping the server does not wait for a long delay.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool QuenServer::PreRoute(const httplib::Request& creq, httplib::Response& res) {
  // The request object is the library's own non-const local; it is rewritten
  // here before routing: the switch prefix comes off the path, byte ranges
  // are answered by the pages themselves (the library would cut the body a
  // second time), and multipart bodies are read raw.
  auto& req = const_cast<httplib::Request&>(creq);
  tlsContext.reset(new Context);
  Context& ctx = *tlsContext;
  ctx.fullPath = req.path;
  req.ranges.clear();
  if (req.has_header("Content-Type")) {
    std::string type = req.get_header_value("Content-Type");
    req.headers.erase("Content-Type");
    req.headers.emplace(kStashedContentType, type);
  }

  Switches base = options_.defaults;
  std::string rest;
  {
    std::lock_guard<std::mutex> lock(countsMutex_);
    if (base.times >= 0 || base.skip > 0) {
      std::int64_t n = ++counts_[" run"];
      if (n <= base.skip || (base.times >= 0 && n > base.skip + base.times)) base = Switches();
    }
    Switches withPath = base;
    withPath.times = -1;
    withPath.skip = 0;
    if (!TakePathSwitches(req.path, &withPath, &ctx.prefix, &rest, &ctx.error)) {
      res.status = 400;
      res.set_content(ctx.error + "\n", "text/plain");
      if (log_.IsOpen())
        log_.Write("{\"seq\":" + std::to_string(++seq_) + ",\"time\":\"" + Now() +
                   "\",\"method\":" + JsonLog::Quote(req.method) +
                   ",\"path\":" + JsonLog::Quote(ctx.fullPath) + ",\"status\":400,\"error\":" +
                   JsonLog::Quote(ctx.error) + "}");
      return true;
    }
    ctx.sw = withPath;
    if (withPath.times >= 0 || withPath.skip > 0) {
      std::int64_t n = ++counts_[ctx.prefix + " " + rest];
      if (n <= withPath.skip || (withPath.times >= 0 && n > withPath.skip + withPath.times))
        ctx.sw = base;
    }
  }
  req.path = rest;
  if (ctx.sw.drop) {
    if (log_.IsOpen())
      log_.Write(LogHead(req, ctx, "none") + ",\"status\":0,\"cut\":true}");
    CutConnection(req);
    res.status = 500;
    return true;
  }
  return false;
}

std::string QuenServer::LogHead(const httplib::Request& req, const Context& ctx, const char* page) {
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
    h += JsonLog::Quote(name) + ":" + JsonLog::Quote(JsonLog::ToUtf8(kv.second, options_.legacyCharset, &used));
  }
  h += "}";
  std::string query;
  std::size_t q = req.target.find('?');
  if (q != std::string::npos) query = req.target.substr(q + 1);
  return "{\"seq\":" + std::to_string(++seq_) + ",\"time\":\"" + Now() +
         "\",\"method\":" + JsonLog::Quote(req.method) + ",\"path\":" + JsonLog::Quote(ctx.fullPath) +
         ",\"page\":\"" + page + "\",\"query\":" + JsonLog::Quote(query) +
         ",\"switches\":" + JsonLog::Quote(ctx.sw.Describe()) + ",\"headers\":" + h;
}

namespace {

// Download body state, shared by the provider and the log written when the
// response is released.
struct Download {
  UniqueFd fd;
  bool generated = false;
  std::int64_t start = 0, length = 0, sent = 0;
  std::int64_t chunkLeft = 0;  // announced bytes of the current chunk still owed
  bool finished = false;
  bool cut = false;
  bool logged = false;
  Switches sw;
  std::string logHead;
  int status = 200;
  std::vector<char> buf;
};

// Written once, before the last byte or the cut reaches the client, so that
// a client that has seen the end also finds the line.
void WriteDownloadLog(Download* d, JsonLog* log, bool head) {
  if (d->logged || !log->IsOpen()) return;
  d->logged = true;
  log->Write(d->logHead + ",\"status\":" + std::to_string(d->status) +
             ",\"range_start\":" + std::to_string(d->start) +
             ",\"length\":" + std::to_string(d->length) + ",\"sent\":" + std::to_string(d->sent) +
             ",\"complete\":" + ((d->finished && !head) ? "true" : "false") +
             ",\"cut\":" + (d->cut ? "true" : "false") + "}");
}

void Generate(char* out, std::int64_t offset, std::size_t n) {
  // Byte i of a generated file is i mod 251: any range can be checked alone.
  static const std::string pattern = [] {
    std::string p(251, '\0');
    for (int i = 0; i < 251; ++i) p[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return p;
  }();
  std::size_t at = static_cast<std::size_t>(offset % 251);
  for (std::size_t k = 0; k < n;) {
    std::size_t m = std::min(pattern.size() - at, n - k);
    std::memcpy(out + k, pattern.data() + at, m);
    k += m;
    at = 0;
  }
}

bool WriteAll(httplib::DataSink& sink, const std::string& s) { return sink.write(s.data(), s.size()); }

}  // namespace

void QuenServer::HandleGet(const httplib::Request& req, httplib::Response& res) {
  std::unique_ptr<Context> owned = TakeContext();
  Context& ctx = *owned;
  const Switches& sw = ctx.sw;
  auto dl = std::make_shared<Download>();
  dl->sw = sw;
  std::int64_t size = 0;
  std::string path = req.path;
  const char* page = "none";
  auto logNow = [&](int status, const std::string& extra) {
    if (log_.IsOpen())
      log_.Write(LogHead(req, ctx, page) + ",\"status\":" + std::to_string(status) + extra + "}");
  };

  Delay(sw.delayMs);
  if (sw.status) {
    res.status = sw.status;
    res.set_content("status " + std::to_string(sw.status) + " from quen-server\n", "text/plain");
    logNow(sw.status, "");
    return;
  }

  if (path.compare(0, 7, "/files/") == 0 && files_.IsOpen()) {
    page = "files";
    dl->fd = files_.OpenRead(path.substr(7));
    struct stat st;
    if (!dl->fd || ::fstat(dl->fd.Get(), &st) != 0) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      logNow(404, "");
      return;
    }
    size = st.st_size;
  } else if (path.compare(0, 5, "/gen/") == 0 && ParseInt64(path.substr(5), &size)) {
    page = "gen";
    dl->generated = true;
  } else {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    logNow(404, "");
    return;
  }

  // Where to start: a single "bytes=" range, else the "_filesize" query
  // value that the module sends with the count it already holds.
  std::int64_t start = 0, end = size - 1;
  bool partial = false;
  std::string range = req.get_header_value("Range");
  if (!sw.noRange) {
    if (range.compare(0, 6, "bytes=") == 0 && range.find(',') == std::string::npos) {
      std::string byteRange = range.substr(6);
      std::size_t dash = byteRange.find('-');
      std::int64_t a = 0, b = 0;
      if (dash != std::string::npos) {
        std::string sa = byteRange.substr(0, dash), sb = byteRange.substr(dash + 1);
        if (sa.empty() && ParseInt64(sb, &b) && b > 0) {
          start = b >= size ? 0 : size - b;
          partial = true;
        } else if (ParseInt64(sa, &a) && (sb.empty() || (ParseInt64(sb, &b) && b >= a))) {
          start = a;
          if (!sb.empty() && b < size) end = b;
          partial = true;
        }
      }
    } else if (range.empty() && req.has_param("_filesize")) {
      std::int64_t held = 0;
      if (ParseInt64(req.get_param_value("_filesize"), &held) && held > 0) {
        start = held;
        partial = true;
      }
    }
  }
  res.set_header("Accept-Ranges", "bytes");
  if (partial && start >= size) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    res.set_content("range not satisfiable\n", "text/plain");
    logNow(416, "");
    return;
  }
  dl->start = start;
  dl->length = size > 0 ? end - start + 1 : 0;
  dl->status = partial ? 206 : 200;
  res.status = dl->status;
  if (partial)
    res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) +
                                        "/" + std::to_string(size));
  if (sw.chunked) {
    res.set_header("Transfer-Encoding", "chunked");
  } else if (!sw.noLength) {
    res.set_header("Content-Length", std::to_string(dl->length));
  }
  dl->logHead = LogHead(req, ctx, page);
  dl->buf.resize(static_cast<std::size_t>(sw.chunkSize));
  bool head = req.method == "HEAD";

  JsonLog* log = &log_;
  res.set_content_provider(
      "application/octet-stream",
      [dl, &req, log](std::size_t, httplib::DataSink& sink) -> bool {
        Download& d = *dl;
        if (d.sent >= d.length && d.chunkLeft == 0) {
          // Reached once: done() or the cut ends the body.
          d.finished = true;
          WriteDownloadLog(&d, log, false);
          if (d.sw.chunked && !WriteAll(sink, "0\r\n\r\n")) return false;
          // A body without length ends only when the connection does.
          if (d.sw.noLength) return false;
          sink.done();
          return true;
        }
        if (d.sw.closeAfter >= 0 && d.sent >= d.sw.closeAfter) {
          d.cut = true;
          WriteDownloadLog(&d, log, false);
          CutConnection(req);
          return false;
        }
        if (d.sw.chunked && d.chunkLeft == 0) {
          d.chunkLeft = std::min<std::int64_t>(d.sw.chunkSize, d.length - d.sent);
          char line[32];
          std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(d.chunkLeft));
          if (!WriteAll(sink, line)) return false;
        }
        std::int64_t n = std::min<std::int64_t>(d.sw.chunkSize, d.length - d.sent);
        if (d.sw.chunked) n = std::min(n, d.chunkLeft);
        if (d.sw.closeAfter >= 0) n = std::min(n, d.sw.closeAfter - d.sent);
        std::size_t un = static_cast<std::size_t>(n);
        if (d.generated) {
          Generate(d.buf.data(), d.start + d.sent, un);
        } else {
          std::size_t got = 0;
          while (got < un) {
            ssize_t r = ::pread(d.fd.Get(), d.buf.data() + got, un - got,
                                static_cast<off_t>(d.start + d.sent + static_cast<std::int64_t>(got)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;  // the file shrank under us
            got += static_cast<std::size_t>(r);
          }
        }
        d.sent += n;
        if (d.sent >= d.length) {
          d.finished = true;
          WriteDownloadLog(&d, log, false);
        }
        if (!sink.write(d.buf.data(), un)) return false;
        if (d.sw.chunked) {
          d.chunkLeft -= n;
          if (d.chunkLeft == 0 && !WriteAll(sink, "\r\n")) return false;
        }
        return true;
      },
      [dl, log, head](bool) { WriteDownloadLog(dl.get(), log, head); });
}

void QuenServer::HandlePost(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
  std::unique_ptr<Context> owned = TakeContext();
  Context& ctx = *owned;
  const std::string& path = req.path;
  auto under = [&](const char* page) {
    std::string p = page;
    return path == p || path.compare(0, p.size() + 1, p + "/") == 0;
  };
  bool upload = under("/upload") && uploads_.IsOpen();
  bool report = under("/report");
  if ((upload || report) && !ctx.sw.status) {
    if (upload) HandleUpload(req, res, reader, ctx);
    else HandleReport(req, res, reader, ctx);
    return;
  }
  // Any other page, or a forced status: the body is read and dropped first,
  // so the client gets to read the answer.
  std::int64_t body = 0;
  bool cut = false;
  if (ctx.sw.closeAfter == 0) {
    cut = true;
  } else {
    reader([&](const char*, std::size_t n) {
      body += static_cast<std::int64_t>(n);
      if (ctx.sw.closeAfter >= 0 && body >= ctx.sw.closeAfter) {
        cut = true;
        return false;
      }
      return true;
    });
  }
  int status = cut ? 0 : ctx.sw.status ? ctx.sw.status : 404;
  const char* page = upload ? "upload" : report ? "report" : "none";
  // Each log line is written before the client can see the answer or the cut.
  if (log_.IsOpen())
    log_.Write(LogHead(req, ctx, page) + ",\"status\":" + std::to_string(status) +
               ",\"body_bytes\":" + std::to_string(body) + ",\"cut\":" + (cut ? "true" : "false") + "}");
  if (cut) {
    CutConnection(req);
    return;
  }
  Delay(ctx.sw.delayMs);
  res.status = status;
  res.set_content(ctx.sw.status ? "status " + std::to_string(status) + " from quen-server\n"
                                : std::string("not found\n"),
                  "text/plain");
}

void QuenServer::HandleUpload(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader, const Context& ctx) {
  const Switches& sw = ctx.sw;
  UploadState up;
  up.store = &uploads_;
  up.sw = &sw;
  std::string boundary = MultipartReader::BoundaryOf(req.get_header_value(kStashedContentType));
  MultipartReader parts(
      boundary, [&](const MultipartPartHeader& h) { return up.Begin(h); },
      [&](const char* d, std::size_t n) { return up.Data(d, n); }, [&]() { return up.End(); });

  std::int64_t body = 0;
  const bool cut = FeedBody(reader, sw.closeAfter, !boundary.empty(), parts, body);
  up.out = UniqueFd();  // a cut part leaves what arrived stored, for resuming

  std::string action = First(up.fields, "_action");
  Answer answer(sw);
  std::string stored;
  std::int64_t offsetAfter = -1;
  if (!cut) {
    if (boundary.empty()) up.Error("1001", "not a multipart/form-data body");
    else if (!parts.Complete()) up.Error("1001", "multipart body incomplete: " + parts.Error());
    if (action == "getFileInfo" && up.errCode.empty()) {
      bool hasNew = false;
      std::string newname = First(up.fields, "_newname", &hasNew);
      std::int64_t declared = -1;
      ParseInt64(First(up.fields, "_filesize"), &declared);
      std::vector<std::string> folder;
      std::string name = StoreFolder::CleanName(First(up.fields, "_filename"));
      std::string want = hasNew ? StoreFolder::CleanName(newname) : name;
      if (!StoreFolder::SplitFolder(First(up.fields, "_folder"), &folder)) {
        up.Error("1002", "folder refused");
      } else if (want.empty()) {
        up.Error(hasNew || !First(up.fields, "_filename").empty() ? "1002" : "1001",
                 "file name missing or refused");
      } else {
        UniqueFd dir = uploads_.OpenDir(folder, true);
        std::int64_t offset = -1;
        std::string chosen;
        if (!dir) {
          up.Error(errno == ELOOP || errno == ENOTDIR ? "1002" : "1003", "folder cannot be used");
        } else {
          struct stat st;
          if (hasNew && ::fstatat(dir.Get(), want.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISREG(st.st_mode) && (declared < 0 || st.st_size <= declared)) {
            // Resuming: the stored bytes are the head of the file being sent.
            chosen = want;
            offset = st.st_size;
          } else {
            // A new upload never overwrites: it gets a free name.
            std::size_t dot = want.find_last_of('.');
            std::string stem = dot == std::string::npos || dot == 0 ? want : want.substr(0, dot);
            std::string ext = dot == std::string::npos || dot == 0 ? "" : want.substr(dot);
            for (int k = 0; k < 10000 && chosen.empty(); ++k) {
              std::string cand = k == 0 ? want : stem + " (" + std::to_string(k) + ")" + ext;
              int fd = ::openat(dir.Get(), cand.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
              if (fd >= 0) {
                ::close(fd);
                chosen = cand;
              } else if (errno != EEXIST) {
                break;
              }
            }
            offset = 0;
            if (chosen.empty()) up.Error("1003", "no free name");
          }
        }
        if (up.errCode.empty()) {
          stored = (folder.empty() ? std::string() : StoreFolder::Join(folder)) + "/" + chosen;
          offsetAfter = offset;
          answer.Tag("code", sw.hasCode ? sw.code : "0000");
          answer.Tag("file_offset", std::to_string(sw.offset >= 0 ? sw.offset : offset));
          answer.Tag("file_name", chosen);
          answer.Tag("file_path", StoreFolder::Join(folder));
        }
      }
    } else if (action == "attachFile" && up.errCode.empty()) {
      if (!up.sawFile) {
        up.Error("1001", "no file part");
      } else if (up.startSize >= 0) {
        offsetAfter = up.startSize + up.written;
        std::int64_t declared = -1;
        ParseInt64(First(up.fields, "_filesize"), &declared);
        std::string folder = StoreFolder::Join(up.folderParts);
        stored = (up.folderParts.empty() ? "" : folder) + "/" + up.savedName;
        int progress = declared > 0 ? static_cast<int>(std::min<std::int64_t>(offsetAfter, declared) * 100 / declared)
                                    : 100;
        answer.Tag("code", sw.hasCode ? sw.code : "0000");
        answer.Tag("message_type", "info");
        answer.Tag("file_offset", std::to_string(offsetAfter));
        answer.Tag("file_progress", std::to_string(progress));
        answer.Tag("file_origfilename", StoreFolder::CleanName(up.clientPath));
        answer.Tag("file_savefilename", up.savedName);
        answer.Tag("file_filesize", First(up.fields, "_filesize"));
        answer.Tag("file_folder", folder);
        answer.Tag("file_clientpath", up.clientPath);
        answer.Tag("file_savepath", stored);
      }
    } else if (up.errCode.empty()) {
      up.Error("1001", action.empty() ? "no _action field" : "unknown _action");
    }
    if (!up.errCode.empty()) {
      answer.Tag("code", up.errCode);
      answer.Tag("message_type", "error");
      answer.Tag("user_msg", up.errMsg);
      answer.Tag("error_msg", up.errMsg);
      if (up.startSize >= 0) answer.Tag("file_offset", std::to_string(up.startSize + up.written));
    }
  }

  int status = cut ? 0 : 200;
  if (log_.IsOpen()) {
    FormText conv(up.fields, up.clientPath + stored, options_.legacyCharset);
    std::string line = LogHead(req, ctx, "upload") + ",\"status\":" + std::to_string(status) +
                       ",\"body_bytes\":" + std::to_string(body) +
                       ",\"cut\":" + (cut ? "true" : "false") + ",\"charset\":" +
                       JsonLog::Quote(conv.Charset()) + ",\"fields\":" + FieldsJson(up.fields, conv);
    if (up.sawFile)
      line += ",\"file\":{\"name\":" + JsonLog::Quote(conv(up.filePartName)) +
              ",\"filename\":" + JsonLog::Quote(conv(up.clientPath)) +
              ",\"content_type\":" + JsonLog::Quote(up.fileType) +
              ",\"bytes\":" + std::to_string(up.fileBytes) +
              ",\"stored_bytes\":" + std::to_string(up.written) +
              ",\"offset_before\":" + std::to_string(up.startSize) + "}";
    if (!stored.empty()) line += ",\"stored\":" + JsonLog::Quote(conv(stored));
    if (offsetAfter >= 0) line += ",\"file_offset\":" + std::to_string(offsetAfter);
    if (!up.errCode.empty())
      line += ",\"code\":" + JsonLog::Quote(up.errCode) + ",\"error\":" + JsonLog::Quote(up.errMsg);
    line += ",\"answer\":" + JsonLog::Quote(conv(answer.Text())) + "}";
    log_.Write(line);
  }
  if (cut) {
    CutConnection(req);
    return;
  }
  Delay(sw.delayMs);
  res.status = status;
  res.set_content(answer.Text(), "text/plain");
}

void QuenServer::HandleReport(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader, const Context& ctx) {
  const Switches& sw = ctx.sw;
  Pairs fields;
  std::vector<std::pair<std::string, std::int64_t>> files;
  std::string name, value;
  bool inFile = false;
  bool tooLong = false;
  std::string boundary = MultipartReader::BoundaryOf(req.get_header_value(kStashedContentType));
  MultipartReader parts(
      boundary,
      [&](const MultipartPartHeader& h) {
        inFile = h.hasFilename;
        name = h.name;
        value.clear();
        if (inFile) files.emplace_back(h.filename, 0);
        return true;
      },
      [&](const char* d, std::size_t n) {
        if (inFile) {
          files.back().second += static_cast<std::int64_t>(n);
        } else if (value.size() + n > kMaxFieldBytes) {
          tooLong = true;
          return false;
        } else {
          value.append(d, n);
        }
        return true;
      },
      [&]() {
        if (!inFile) fields.emplace_back(name, value);
        return true;
      });
  std::int64_t body = 0;
  const bool cut = FeedBody(reader, sw.closeAfter, !boundary.empty(), parts, body);
  bool ok = !cut && !boundary.empty() && parts.Complete();
  int status = cut ? 0 : ok ? 200 : 400;
  std::string extra;
  for (const auto& f : files) extra += f.first;
  FormText conv(fields, extra, options_.legacyCharset);
  std::string filesJson = "[";
  for (std::size_t i = 0; i < files.size(); ++i)
    filesJson += std::string(i ? "," : "") + "{\"filename\":" + JsonLog::Quote(conv(files[i].first)) +
                 ",\"bytes\":" + std::to_string(files[i].second) + "}";
  filesJson += "]";
  std::string head = LogHead(req, ctx, "report");
  std::string tail = ",\"status\":" + std::to_string(status) + ",\"body_bytes\":" +
                     std::to_string(body) + ",\"cut\":" + (cut ? "true" : "false") +
                     ",\"charset\":" + JsonLog::Quote(conv.Charset()) +
                     ",\"fields\":" + FieldsJson(fields, conv) + ",\"files\":" + filesJson + "}";
  if (ok) reports_.Write(head + tail);
  if (log_.IsOpen()) log_.Write(head + tail);
  if (cut) {
    CutConnection(req);
    return;
  }
  Delay(sw.delayMs);
  res.status = status;
  res.set_content(ok ? "OK\n" : (tooLong ? "field too long\n" : "malformed multipart body\n"),
                  "text/plain");
}
