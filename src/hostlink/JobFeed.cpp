#include "hostlink/JobFeed.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "hostlink/HostChannels.h"
#include "hostlink/WakeConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::u16string kComplete = u"Complete";

// Polls CHANNEL_JOB until it reads `a` or `b`; `seen` gets what it read.
bool WaitJobChannel(HostChannels& channels, const std::u16string& a, const std::u16string& b, int limitMs,
                    std::u16string& seen) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    seen = channels.Read(channels.Job());
    if (seen == a || seen == b) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

std::vector<std::size_t> JobFeed::SplitChunks(const std::u16string& job, std::size_t chunk) {
  std::vector<std::size_t> sizes;
  std::size_t pos = 0;
  while (pos < job.size()) {
    std::size_t n = std::min(chunk, job.size() - pos);
    // A high surrogate must travel with its partner.
    if (n > 1 && pos + n < job.size() && job[pos + n - 1] >= 0xD800 && job[pos + n - 1] < 0xDC00) --n;
    // The module reads "Complete" as its own answer, never as a chunk.
    if (job.compare(pos, n, kComplete) == 0) --n;
    sizes.push_back(n);
    pos += n;
  }
  return sizes;
}

JobFeed::Result JobFeed::Send(HostChannels& channels, WakeConnection* connection, const std::u16string& job,
                              const Options& options) {
  Result r;
  r.announced = options.lengthText ? *options.lengthText : std::to_string(job.size());
  auto fail = [&r](const std::string& why) {
    r.error = why;
    return r;
  };
  if (job.empty()) return fail("a job needs at least one character");
  if (options.wakes > 0 && (!connection || !connection->IsConnected())) return fail("no connection");
  r.started = true;
  if (!channels.WriteUtf8(channels.JobLength(), r.announced)) return fail("the length text does not fit its block");

  const std::vector<std::size_t> sizes = SplitChunks(job, options.chunk);
  std::size_t pos = 0;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (!channels.Write(channels.Job(), job.substr(pos, sizes[k])))
      return fail("a chunk does not fit the job block; use a smaller chunk size");
    pos += sizes[k];
    if (k == 0 && options.wakes > 0 &&
        !connection->Send(std::vector<unsigned char>(static_cast<std::size_t>(options.wakes), HOST_WAKE_BYTE)))
      return fail(connection->Error());
    std::u16string seen;
    const bool last = k + 1 == sizes.size();
    // After the last chunk only the empty text ends the exchange; before it
    // "Complete" asks for the next chunk and the empty text ends it early.
    if (!WaitJobChannel(channels, last ? u"" : kComplete, u"", options.answerLimitMs, seen)) {
      r.noAnswer = true;
      return fail("no answer from the module after chunk " + std::to_string(k + 1) + "; the job block reads \"" +
                  HostChannels::ToUtf8(seen.substr(0, 40)) + "\"");
    }
    r.taken.push_back(sizes[k]);
    r.sent += sizes[k];
    if (!last && seen.empty()) {
      r.endedEarly = true;
      break;
    }
  }
  r.ok = true;
  return r;
}
