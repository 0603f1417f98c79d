// Turns a page's job into the module's job text. A page sets only the
// fields listed here, each checked against its limit; files to upload are
// named only by the tokens of the user's own choice, and a download's save
// folder is left to the user (the module's remembered folder).
//
// Upload:   language, title, completeUrl, cookie, charset, concurrentFiles,
//           action (the upload page), targetPath, postData [{name, value}],
//           pieceSize, resume, files [{token}]
// Download: language, title, completeUrl, cookie, charset, concurrentFiles,
//           useFileSizeQuery, files [{url, name, size}]
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "BridgeProtocol.h"

class FileTokens;
class JsonValue;

struct JobRefusal {
  bridge::ErrorCode code = bridge::ErrorCode::BadField;
  std::string field;  // e.g. "files[2].name"
};

struct ModuleJob {
  std::string product;   // "QuenUL" or "QuenDL"
  std::string language;  // "en" or "ko"
  std::string text;      // the job as the module reads it
  std::string title;     // the window title the job sets; empty: the product's
  std::size_t files = 0;
};

class BridgeJob {
public:
  static constexpr std::size_t kMaxFiles = 1000;
  static constexpr std::size_t kMaxUrlLength = 2048;
  static constexpr std::size_t kMaxCookieLength = 4096;
  static constexpr std::size_t kMaxTitleLength = 128;
  static constexpr std::size_t kMaxCharsetLength = 32;
  static constexpr std::size_t kMaxTargetPathLength = 1024;
  static constexpr std::size_t kMaxPostFields = 32;
  static constexpr std::size_t kMaxPostNameLength = 128;
  static constexpr std::size_t kMaxPostValueLength = 4096;
  static constexpr std::size_t kMaxNameLength = 255;
  static constexpr std::int64_t kMinPieceSize = 64 * 1024;
  static constexpr std::int64_t kMaxPieceSize = 64 * 1024 * 1024;
  static constexpr std::int64_t kDefaultPieceSize = 2 * 1024 * 1024;
  static constexpr int kMaxConcurrentFiles = 8;
  // Sizes beyond this do not survive a page's JavaScript numbers.
  static constexpr std::int64_t kMaxFileSize = (std::int64_t{1} << 53) - 1;
  static constexpr const char* kUserAgent = "QuendalBridge/1.0";

  static bool Upload(const JsonValue& job, const FileTokens& tokens, ModuleJob* out, JobRefusal* refusal);
  static bool Download(const JsonValue& job, ModuleJob* out, JobRefusal* refusal);
};
