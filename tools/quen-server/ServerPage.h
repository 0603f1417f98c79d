// What the pages of the reference server share: the request log and its
// line numbers, the stop flag, the switches of the request at hand, and the
// helpers to delay, cut and log a request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "JsonLog.h"
#include "Switches.h"

class MultipartReader;

namespace httplib {
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

// A request body's socket and length, for reading it past the library;
// over TLS also the connection's SSL object, which the bytes are read through.
struct DirectBody {
  int socket = -1;
  std::int64_t length = 0;
  void* tls = nullptr;  // SSL*
};

class ServerPage {
public:
  // Owned by the server, lent to every page.
  struct Services {
    JsonLog log;
    std::atomic<std::uint64_t> seq{0};
    std::atomic<bool> stopping{false};
    std::string legacyCharset = "CP949";
  };

  // What the routing learned of one request before a page sees it.
  struct Context {
    Switches sw;
    std::string prefix;    // the switch segments, "~a=1/~b"
    std::string fullPath;  // the path as sent, switches included
    std::string error;
    // The request's place on its connection: 1 for the first, and whether
    // the connection carried an earlier request (known only with a log).
    std::int64_t connectionRequest = 1;
    bool reused = false;
  };

  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // The request's Content-Type is moved to this header before routing, so
  // that the library hands multipart bodies over raw.
  static const char kStashedContentType[];
  static const std::size_t kMaxFieldBytes;
  static const int kReadTimeoutSeconds;

  explicit ServerPage(Services& services) : services_(services) {}

  // The opening of a log line, up to and including "headers"; the caller
  // adds its own fields and the closing brace.
  std::string LogHead(const httplib::Request& req, const Context& ctx, const char* page) const;
  // Waits ms milliseconds, or less when the server stops.
  void Delay(std::int64_t ms) const;
  JsonLog& Log() const { return services_.log; }
  const std::string& LegacyCharset() const { return services_.legacyCharset; }

  static std::string Now();
  // ",\"tls_resumed\":true" or false for a TLS connection, empty for plain.
  static std::string TlsField(const httplib::Request& req);
  // A number that names the request's connection while it is open (its
  // socket's inode); 0 when not found.
  static std::uint64_t ConnectionId(const httplib::Request& req);
  // Shuts down the socket of this request, with no further byte.
  static void CutConnection(const httplib::Request& req);
  // Resets the connection of this request (no orderly close, no further byte).
  static void ResetConnection(const httplib::Request& req);
  // Sends interim answers (1xx heads) before the final answer the library
  // writes; each carries a header line of its own.
  static void SendInterim(const httplib::Request& req, const std::vector<int>& statuses);
  // The plain socket from which the rest of a request's body can be read
  // directly, in large blocks; none when the body must come through the
  // library (TLS, chunked framing, no Content-Length, a library version not
  // known to work this way).
  DirectBody Direct(const httplib::Request& req) const;
  // The first value of a field; `present` tells whether it came at all.
  static std::string First(const Pairs& fields, const std::string& name, bool* present = nullptr);
  // Feeds a request body to the multipart reader, stopping after
  // `closeAfter` bytes when that is 0 or more, or as soon as `stopNow`
  // answers true. True when the body was cut; `body` gets the bytes taken.
  // After a malformed part the body is still read to its end, unparsed.
  // With a `direct` socket, all but the library's first block is read
  // from that socket.
  static bool FeedBody(const httplib::ContentReader& reader, std::int64_t closeAfter, bool multipart,
                       MultipartReader& parts, std::int64_t& body,
                       const std::function<bool()>& stopNow = nullptr,
                       const DirectBody& direct = DirectBody());

private:
  Services& services_;
};
