// The most a job may hold. A job is outside input (a web page writes it):
// past any of these it is refused whole, before a row or setting changes.
#pragma once
#include <cstddef>

struct JobLimits {
  // The whole job text, in characters: well above a job of the most files
  // with long URLs and cookies.
  static constexpr std::size_t kMaxJobChars = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxFiles = 10000;
  // Any one text of the job (a URL, a path, a cookie, a post value).
  static constexpr std::size_t kMaxFieldChars = 64 * 1024;
  static constexpr std::size_t kMaxPostFields = 256;
};

// Why a job text was not taken.
enum class JobLimitBreach {
  None,
  NotAJob,        // not JSON, or another product's
  TooLong,        // more than kMaxJobChars
  TooManyFiles,   // more than kMaxFiles, or more than kMaxPostFields extra fields
  FieldTooLong,   // a text longer than kMaxFieldChars
};
