// The messages between the browser extension and the bridge: names, the
// protocol version, the error codes with their catalog keys, and the limits
// on what arrives from a page.
#pragma once
#include <cstddef>
#include <cstdint>

namespace bridge {

// Raised when a message changes in a way older pages cannot read.
constexpr int kProtocolVersion = 1;

// Requests, each {"type": ..., "id": ...}.
constexpr const char* kHello = "hello";            // {"versions": [1]}
constexpr const char* kPickFiles = "pick-files";   // {"multiple": true}
constexpr const char* kUpload = "upload";          // {"job": {...}}
constexpr const char* kDownload = "download";      // {"job": {...}}
constexpr const char* kStatus = "status";
constexpr const char* kClose = "close";

// Answers carry the request's id; "module" is news about a job, carrying
// the id of the request that started the module.
constexpr const char* kHelloAnswer = "hello";
constexpr const char* kFilesAnswer = "files";
constexpr const char* kJobAnswer = "job";
constexpr const char* kStatusAnswer = "status";
constexpr const char* kClosedAnswer = "closed";
constexpr const char* kErrorAnswer = "error";
constexpr const char* kModuleNews = "module";

// The field the extension writes from the browser's sender information.
constexpr const char* kOriginField = "origin";

// Browsers send a host at most 64 MiB and take at most 1 MB from it; a
// page's message needs far less than either.
constexpr std::uint32_t kMaxIncomingBytes = 1024 * 1024;
constexpr std::uint32_t kMaxOutgoingBytes = 1024 * 1024;
constexpr std::size_t kMaxIdLength = 64;

enum class ErrorCode {
  BadMessage,
  UnsupportedVersion,
  UnknownType,
  OriginNotAllowed,
  OriginChanged,
  BadField,
  PathNotAllowed,
  FolderNotAllowed,
  UnknownToken,
  TooManyFiles,
  Busy,
  ModuleBusy,
  ModuleFailed,
};

// "bad-message", "origin-not-allowed", ...
const char* CodeText(ErrorCode code);
// The catalogs' key of the code's text.
const char* CatalogKey(ErrorCode code);

}  // namespace bridge
