// The "ConcurrentFiles" job values both job parsers must read alike: how
// many files move at once, 1 to 8, whatever the job says.
#pragma once
#include <cstdint>
#include <vector>

struct ConcurrentFilesCase {
  const char* property;  // the "property" element's ConcurrentFiles member
  std::int32_t files;
};

inline std::vector<ConcurrentFilesCase> ConcurrentFilesCases() {
  return {
      {"", 1},  // absent: one file at a time
      {R"("ConcurrentFiles":"4")", 4},
      {R"("ConcurrentFiles":4)", 4},  // a JSON number
      {R"("ConcurrentFiles":"3 files")", 3},
      {R"("ConcurrentFiles":"8")", 8},
      {R"("ConcurrentFiles":"9")", 8},  // the most at once
      {R"("ConcurrentFiles":"99999999999")", 8},
      {R"("ConcurrentFiles":"0")", 1},
      {R"("ConcurrentFiles":"-2")", 1},
      {R"("ConcurrentFiles":"many")", 1},
      {R"("ConcurrentFiles":null)", 1},
  };
}
