// The settings an upload job gives its window; every job replaces them all.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "hostlink/TransferCodes.h"

struct UploadJobSettings {
  // Used when a job gives no usable piece or buffer size: a request must
  // carry file bytes, or a file would never finish.
  static constexpr std::int32_t kDefaultPieceSize = 2 * 1024 * 1024;
  static constexpr std::int32_t kDefaultFileBufferSize = 8192;

  bool resume = false;                                   // "Resume"
  std::int32_t pieceSize = kDefaultPieceSize;            // "UploadDataSize"
  std::int32_t fileBufferSize = kDefaultFileBufferSize;  // "FileBufferSize"
  wxString userAgent;                                    // "useragent"
  wxString programTitle;                                 // "ProgramTitle"
  wxString completeUrl;                                  // "CompleteURL"
  std::int32_t closeMode = CLOSE_MODE_ASK;               // "VelaCloseMode"
  std::int32_t concurrentFiles = 1;                      // "ConcurrentFiles", 1..8
};
