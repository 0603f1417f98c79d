// Which bytes of a download to send: a single "bytes=" range from the Range
// header, else the "_filesize" query value that the module sends with the
// count it already holds.
#pragma once

#include <cstdint>
#include <string>

struct ByteRange {
  enum class Kind {
    Whole,          // 200, the whole body
    Partial,        // 206, bytes first..last
    Unsatisfiable,  // 416, nothing to send
  };
  Kind kind = Kind::Whole;
  std::int64_t first = 0;
  std::int64_t last = -1;  // inclusive; -1 with an empty body

  std::int64_t Length() const { return last - first + 1; }

  // `range` is the Range header ("" when absent); `filesize` the query
  // value and `hasFilesize` whether the query carried one. Several ranges,
  // another unit or a malformed range give the whole body; `bytes=A-` past
  // the end is unsatisfiable; a last byte past the end is cut to the end.
  static ByteRange Choose(const std::string& range, bool hasFilesize, const std::string& filesize,
                          std::int64_t size);
  // A decimal byte count of at most 18 digits, nothing else.
  static bool ParseCount(const std::string& s, std::int64_t* out);
};
