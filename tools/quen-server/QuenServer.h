// The reference server for the module's server pages: the upload page
// (getFileInfo / attachFile with tagged answers), download pages with byte
// ranges, and the report page, each with switchable misbehaviour. This class
// binds the port and routes each request to its page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "DownloadPage.h"
#include "JsonLog.h"
#include "RandomCuts.h"
#include "ReportPage.h"
#include "ServerPage.h"
#include "StoreFolder.h"
#include "Switches.h"
#include "UploadPage.h"

namespace httplib {
class Server;
}  // namespace httplib

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;
  std::string uploadRoot;
  std::string filesRoot;
  // Web pages (a test page, the page library) served as /web/<path>.
  std::string webRoot;
  std::string reportsPath;
  std::string logPath;
  std::string certPath;
  std::string keyPath;
  bool noTlsResume = false;  // every TLS connection takes a full handshake
  bool tls12Only = false;    // no TLS 1.3
  // Requests a connection carries at most; 1 answers every request with
  // "Connection: close".
  int keepAliveRequests = 1000;
  int keepAliveSeconds = 5;  // an idle kept connection is closed after this
  std::string legacyCharset = "CP949";
  int threads = 16;
  Switches defaults;
  std::int64_t cutRandom = 0;  // soak mode: bodies cut at random over the run
  std::uint64_t seed = 1;
};

class QuenServer {
public:
  explicit QuenServer(ServerOptions options);
  ~QuenServer();

  // Opens folders and logs and binds the port. False with a reason.
  bool Start(std::string* error);
  int Port() const { return port_; }
  bool Secure() const { return !options_.certPath.empty(); }
  // Serves until Stop.
  void Run();
  void Stop();
  // Soak mode: cuts not yet made.
  std::int64_t CutsLeft() const { return cuts_ ? cuts_->Left() : 0; }

private:
  bool PreRoute(const httplib::Request& req, httplib::Response& res);
  void HandleGet(const httplib::Request& req, httplib::Response& res);
  // The switch redirect: a 3xx with its Location, logged; false without it.
  // bodyBytes: a POST body read and dropped first, -1 for GET.
  bool AnswerRedirect(const httplib::Request& req, httplib::Response& res, const ServerPage::Context& ctx,
                      const char* page, std::int64_t bodyBytes);
  static std::string RedirectTarget(const httplib::Request& req, const ServerPage::Context& ctx);
  void HandlePost(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader);

  ServerOptions options_;
  ServerPage::Services services_;
  std::unique_ptr<httplib::Server> http_;
  StoreFolder uploads_;
  StoreFolder files_;
  JsonLog reports_;
  std::unique_ptr<RandomCuts> cuts_;
  ServerPage router_;  // the routing's own log lines and delays
  UploadPage upload_;
  DownloadPage download_;
  ReportPage report_;
  int port_ = 0;
  std::mutex countsMutex_;
  std::map<std::string, std::int64_t> counts_;
  // Requests seen per open connection, for the log's "reused".
  static constexpr std::size_t kMaxConnectionsTracked = 100000;
  std::map<std::uint64_t, std::int64_t> connections_;
};
