// Feeds arbitrary bodies to the multipart reader whole, in small irregular
// pieces and in pieces longer than the delimiter (which a part's body takes
// where they lie): all must give the same parts and the same outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MultipartReader.h"

namespace {

std::string Run(const std::string& body, std::size_t step) {
  std::string trace;
  MultipartReader r(
      "--------QUENDAL",
      [&](const MultipartPartHeader& h) {
        trace += "B" + h.name + "|" + h.filename + "|" + (h.hasFilename ? "1" : "0") + "|" +
                 h.contentType + "\n";
        return true;
      },
      [&](const char* d, std::size_t n) {
        trace.append(d, n);
        return true;
      },
      [&] {
        trace += "E\n";
        return true;
      });
  std::size_t pos = 0;
  bool ok = true;
  while (ok && pos < body.size()) {
    std::size_t n = step ? std::min(step + pos % 3, body.size() - pos) : body.size();
    ok = r.Feed(body.data() + pos, n);
    pos += n;
  }
  // After a failure only the outcome is compared: where it stops depends on
  // how much had arrived.
  if (r.Failed()) return "FAILED";
  return trace + (r.Complete() ? "COMPLETE" : "OPEN");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::size_t step = 1 + data[0] % 7;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string whole = Run(body, 0);
  if (Run(body, step) != whole) std::abort();
  if (Run(body, 18 + data[0] % 41) != whole) std::abort();
  return 0;
}
