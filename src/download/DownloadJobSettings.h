// The settings a download job sets on its window; every job replaces them.
#pragma once
#include <cstdint>
#include <wx/string.h>

struct DownloadJobSettings {
  // Used when a job gives no positive block size: reads of 64 KiB keep a
  // loopback download at full speed with one small buffer.
  static constexpr std::int32_t kDefaultBlockSize = 65536;

  std::int32_t blockSize = kDefaultBlockSize;  // most bytes read from a body at once
  std::int32_t fileBufferSize = 0;             // only the block size's fallback
  wxString userAgent;
  bool useFileSizeQuery = false;  // "_filesize=" on URLs that have a query
  wxString programTitle;
  wxString reportUrl;
  bool autoClose = false;
  std::int32_t closeMode = 0;
  wxString setFolder;
  std::int32_t concurrentFiles = 1;  // "ConcurrentFiles", 1..8
};
