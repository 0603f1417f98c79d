#include "QuenServer.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <sys/socket.h>

#include <utility>

// Filled by the pre-routing step and read by the handler that follows on the
// same thread for the same request.
static thread_local std::unique_ptr<ServerPage::Context> tlsContext;

static std::unique_ptr<ServerPage::Context> TakeContext() {
  std::unique_ptr<ServerPage::Context> c = std::move(tlsContext);
  if (!c) c.reset(new ServerPage::Context);
  return c;
}

QuenServer::QuenServer(ServerOptions options)
    : options_(std::move(options)),
      cuts_(options_.cutRandom > 0 ? new RandomCuts(options_.cutRandom, options_.seed) : nullptr),
      router_(services_),
      upload_(services_, uploads_, cuts_.get()),
      download_(services_, files_, cuts_.get()),
      report_(services_, reports_) {
  services_.legacyCharset = options_.legacyCharset;
}

QuenServer::~QuenServer() = default;

bool QuenServer::Start(std::string* error) {
  if (!options_.uploadRoot.empty() && !uploads_.Open(options_.uploadRoot, error)) return false;
  if (!options_.filesRoot.empty() && !files_.Open(options_.filesRoot, error)) return false;
  if (!options_.reportsPath.empty() && !reports_.Open(options_.reportsPath, error)) return false;
  if (!options_.logPath.empty() && !services_.log.Open(options_.logPath, error)) return false;
  if (Secure()) {
    if (options_.keyPath.empty()) {
      *error = "--cert needs --key";
      return false;
    }
    auto* tls = new httplib::SSLServer(options_.certPath.c_str(), options_.keyPath.c_str());
    http_.reset(tls);
    if (options_.tls12Only && tls->is_valid()) SSL_CTX_set_max_proto_version(tls->ssl_context(), TLS1_2_VERSION);
    if (options_.noTlsResume && tls->is_valid()) {
      SSL_CTX* ctx = tls->ssl_context();
      SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
      SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
      SSL_CTX_set_num_tickets(ctx, 0);
    }
  } else {
    http_.reset(new httplib::Server);
  }
  if (!http_->is_valid()) {
    *error = "the TLS certificate or key cannot be loaded";
    return false;
  }
  // The library's own file handler: pages and scripts with their types,
  // which browsers need to run an ES module.
  if (!options_.webRoot.empty() && !http_->set_mount_point("/web", options_.webRoot)) {
    *error = "cannot serve " + options_.webRoot;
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
  // Answers go out in more than one write (head, body; TLS records): without
  // this, Nagle holds the last one back until the client's delayed ACK.
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_max_count(static_cast<std::size_t>(options_.keepAliveRequests));
  http_->set_keep_alive_timeout(options_.keepAliveSeconds);
  http_->set_read_timeout(ServerPage::kReadTimeoutSeconds);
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
  services_.stopping = true;
  if (http_) http_->stop();
}

bool QuenServer::PreRoute(const httplib::Request& creq, httplib::Response& res) {
  // The request object is the library's own non-const local; it is rewritten
  // here before routing: the switch prefix comes off the path, byte ranges
  // are answered by the pages themselves (the library would cut the body a
  // second time), and multipart bodies are read raw.
  auto& req = const_cast<httplib::Request&>(creq);
  tlsContext.reset(new ServerPage::Context);
  ServerPage::Context& ctx = *tlsContext;
  ctx.fullPath = req.path;
  req.ranges.clear();
  if (req.has_header("Content-Type")) {
    std::string type = req.get_header_value("Content-Type");
    req.headers.erase("Content-Type");
    req.headers.emplace(ServerPage::kStashedContentType, type);
  }

  Switches base = options_.defaults;
  std::string rest;
  bool badSwitch = false;
  {
    std::lock_guard<std::mutex> lock(countsMutex_);
    if (base.times >= 0 || base.skip > 0) {
      std::int64_t n = ++counts_[" run"];
      if (n <= base.skip || (base.times >= 0 && n > base.skip + base.times)) base = Switches();
    }
    Switches withPath = base;
    withPath.times = -1;
    withPath.skip = 0;
    badSwitch = !TakePathSwitches(req.path, &withPath, &ctx.prefix, &rest, &ctx.error);
    ctx.sw = withPath;
    if (!badSwitch && (withPath.times >= 0 || withPath.skip > 0)) {
      std::int64_t n = ++counts_[ctx.prefix + " " + rest];
      if (n <= withPath.skip || (withPath.times >= 0 && n > withPath.skip + withPath.times))
        ctx.sw = base;
    }
  }
  // Requests per connection: for the log, and for a switch that picks one.
  if (services_.log.IsOpen() || ctx.sw.resetRequest > 0) {
    // Socket inodes count up, so a later connection does not take an
    // earlier one's count.
    const std::uint64_t id = ServerPage::ConnectionId(req);
    std::lock_guard<std::mutex> lock(countsMutex_);
    if (connections_.size() > kMaxConnectionsTracked) connections_.clear();
    if (id != 0) {
      ctx.connectionRequest = ++connections_[id];
      ctx.reused = ctx.connectionRequest > 1;
    }
  }
  if (badSwitch) {
    res.status = 400;
    res.set_content(ctx.error + "\n", "text/plain");
    if (services_.log.IsOpen())
      services_.log.Write("{\"seq\":" + std::to_string(++services_.seq) + ",\"time\":\"" +
                          ServerPage::Now() + "\",\"method\":" + JsonLog::Quote(req.method) +
                          ",\"path\":" + JsonLog::Quote(ctx.fullPath) + ServerPage::TlsField(req) +
                          ",\"status\":400,\"error\":" + JsonLog::Quote(ctx.error) + "}");
    return true;
  }
  req.path = rest;
  if (ctx.sw.drop) {
    if (services_.log.IsOpen())
      services_.log.Write(router_.LogHead(req, ctx, "none") + ",\"status\":0,\"cut\":true}");
    ServerPage::CutConnection(req);
    res.status = 500;
    return true;
  }
  return false;
}

std::string QuenServer::RedirectTarget(const httplib::Request& req, const ServerPage::Context& ctx) {
  const Switches& sw = ctx.sw;
  std::string path;
  if (sw.loop) {
    path = ctx.fullPath;
  } else if (sw.hops > 1) {
    // The same switches, one hop fewer.
    const std::string item = "~hops=" + std::to_string(sw.hops);
    path = ctx.fullPath;
    const std::size_t at = path.find(item);
    if (at != std::string::npos) path.replace(at, item.size(), "~hops=" + std::to_string(sw.hops - 1));
  } else {
    path = req.path;
  }
  if (!sw.to.empty()) {
    // Absolute: another scheme or host name, the port the client asked for.
    const std::string host = req.get_header_value("Host");
    const std::size_t close = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    const std::string port =
        colon != std::string::npos && (close == std::string::npos || colon > close) ? host.substr(colon) : "";
    const std::size_t sep = sw.to.find(':');
    return sw.to.substr(0, sep) + "://" + sw.to.substr(sep + 1) + port + path;
  }
  if (sw.relative) {
    // From the folder of the path asked for up to the root, then down.
    std::string up;
    for (std::size_t i = 1; i < ctx.fullPath.size(); ++i)
      if (ctx.fullPath[i] == '/') up += "../";
    return up + path.substr(1);
  }
  return path;
}

bool QuenServer::AnswerRedirect(const httplib::Request& req, httplib::Response& res, const ServerPage::Context& ctx,
                                const char* page, std::int64_t bodyBytes) {
  if (!ctx.sw.redirect) return false;
  const std::string location = RedirectTarget(req, ctx);
  if (services_.log.IsOpen())
    services_.log.Write(router_.LogHead(req, ctx, page) + ",\"status\":" + std::to_string(ctx.sw.redirect) +
                        ",\"location\":" + JsonLog::Quote(location) +
                        (bodyBytes >= 0 ? ",\"body_bytes\":" + std::to_string(bodyBytes) : std::string()) + "}");
  res.status = ctx.sw.redirect;
  res.set_header("Location", location);
  res.set_content("redirect " + std::to_string(ctx.sw.redirect) + " from quen-server\n", "text/plain");
  return true;
}

void QuenServer::HandleGet(const httplib::Request& req, httplib::Response& res) {
  std::unique_ptr<ServerPage::Context> owned = TakeContext();
  const ServerPage::Context& ctx = *owned;
  router_.Delay(ctx.sw.delayMs);
  ServerPage::SendInterim(req, ctx.sw.interim);
  if (AnswerRedirect(req, res, ctx, download_.Serves(req.path) ? "files" : "none", -1)) return;
  const bool download = download_.Serves(req.path);
  int status = ctx.sw.status ? ctx.sw.status : download ? 0 : 404;
  if (status == 0) {
    download_.Handle(req, res, ctx);
    return;
  }
  res.status = status;
  res.set_content(ctx.sw.status ? "status " + std::to_string(status) + " from quen-server\n"
                                : std::string("not found\n"),
                  "text/plain");
  if (services_.log.IsOpen())
    services_.log.Write(router_.LogHead(req, ctx, "none") + ",\"status\":" + std::to_string(status) + "}");
}

void QuenServer::HandlePost(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
  std::unique_ptr<ServerPage::Context> owned = TakeContext();
  const ServerPage::Context& ctx = *owned;
  const std::string& path = req.path;
  auto under = [&](const char* page) {
    std::string p = page;
    return path == p || path.compare(0, p.size() + 1, p + "/") == 0;
  };
  bool upload = under("/upload") && uploads_.IsOpen();
  bool report = under("/report");
  ServerPage::SendInterim(req, ctx.sw.interim);
  if ((upload || report) && !ctx.sw.status && !ctx.sw.redirect) {
    if (upload) upload_.Handle(req, res, reader, ctx);
    else report_.Handle(req, res, reader, ctx);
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
  const char* page = upload ? "upload" : report ? "report" : "none";
  if (!cut && AnswerRedirect(req, res, ctx, page, body)) return;
  int status = cut ? 0 : ctx.sw.status ? ctx.sw.status : 404;
  // Each log line is written before the client can see the answer or the cut.
  if (services_.log.IsOpen())
    services_.log.Write(router_.LogHead(req, ctx, page) + ",\"status\":" + std::to_string(status) +
                        ",\"body_bytes\":" + std::to_string(body) + ",\"cut\":" + (cut ? "true" : "false") +
                        "}");
  if (cut) {
    ServerPage::CutConnection(req);
    return;
  }
  router_.Delay(ctx.sw.delayMs);
  res.status = status;
  res.set_content(ctx.sw.status ? "status " + std::to_string(status) + " from quen-server\n"
                                : std::string("not found\n"),
                  "text/plain");
}
