// Misbehaviour switches: a run-wide default from the command line, and
// per-URL overrides given as leading path segments "/~name=value/".
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct Switches {
  std::int64_t closeAfter = -1;  // body bytes, then the connection is cut
  bool drop = false;             // cut the connection without any answer
  bool noRange = false;          // answer the whole file, whatever was asked
  int status = 0;                // answer this status instead of the page
  std::int64_t delayMs = 0;      // wait before answering
  std::int64_t refuseFrom = -1;  // refuse pieces once the stored file holds this much
  std::set<std::int64_t> refuseOnce;  // refuse the piece at each of these offsets, once
  bool chunked = false;          // download bodies in chunked framing
  bool chunkedLength = false;    // ... that also carry a Content-Length
  bool noLength = false;         // download bodies ended by closing the connection
  std::int64_t chunkSize = 65536;
  std::int64_t chunkDelayMs = 0;  // download bodies: wait before each chunk (a slow line)
  std::int64_t badChunkAfter = -1;  // chunked bodies: a size line without a size after N bytes
  std::string badChunkLine = "zz";  // ... this text in its place, then the connection is shut
  std::int64_t endAfter = -1;    // download bodies end, properly framed, after N bytes
  std::int64_t offset = -1;      // getFileInfo answers this file_offset
  std::vector<int> interim;      // interim answers (1xx) sent before the final one
  std::int64_t resetRequest = 0;  // report page: this request of a connection is
                                  // read and recorded, then the connection reset
  bool hasCode = false;          // answer this code to accepted pieces
  std::string code;
  std::set<std::string> omit;    // answer tags left out
  int redirect = 0;              // answer this 3xx status with a Location (below)
  std::int64_t hops = 1;         // ... leading through this many redirects in all
  bool loop = false;             // ... to the very URL asked for
  bool relative = false;         // ... as a relative reference ("../../files/x")
  std::string to;                // ... absolute, to "http:HOST" or "https:HOST" (the port asked for)
  std::int64_t times = -1;       // the switches hold for this many requests only
  std::int64_t skip = 0;         // ... after this many requests passed untouched

  // Applies "name" or "name=value" (dashes and underscores alike). False and
  // a reason for an unknown name or a bad value.
  bool Apply(const std::string& item, std::string* error);
  // Text listing the switches that differ from the defaults.
  std::string Describe() const;
};

// Splits "/~a=1/~b/files/x" into the switch items "~a=1/~b" (as one text),
// applying them to *sw, and the rest "/files/x". False on a bad switch.
bool TakePathSwitches(const std::string& path, Switches* sw, std::string* prefix,
                      std::string* rest, std::string* error);
