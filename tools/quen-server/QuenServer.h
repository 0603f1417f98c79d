// The reference server for the module's server pages: the upload page
// (getFileInfo / attachFile with tagged answers), download pages with byte
// ranges, and the report page, each with switchable misbehaviour.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "JsonLog.h"
#include "StoreFolder.h"
#include "Switches.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;
  std::string uploadRoot;
  std::string filesRoot;
  std::string reportsPath;
  std::string logPath;
  std::string certPath;
  std::string keyPath;
  std::string legacyCharset = "CP949";
  int threads = 16;
  Switches defaults;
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

  // What the pre-routing step learned of one request (switches, path).
  struct Context;

private:
  bool PreRoute(const httplib::Request& req, httplib::Response& res);
  void HandleGet(const httplib::Request& req, httplib::Response& res);
  void HandlePost(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader);
  void HandleUpload(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader, const Context& ctx);
  void HandleReport(const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader, const Context& ctx);
  void Delay(std::int64_t ms) const;
  std::string LogHead(const httplib::Request& req, const Context& ctx, const char* page);

  ServerOptions options_;
  std::unique_ptr<httplib::Server> http_;
  StoreFolder uploads_;
  StoreFolder files_;
  JsonLog reports_;
  JsonLog log_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> seq_{0};
  std::mutex countsMutex_;
  std::map<std::string, std::int64_t> counts_;
};
