// The host's side of one job exchange: the length into CHANNEL_JOB_LENGTH,
// the chunks through CHANNEL_JOB one at a time, the wake byte after the
// first, until the module leaves the empty text.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostlink/ChannelNumbers.h"

class HostChannels;
class WakeConnection;

class JobFeed {
public:
  struct Options {
    std::size_t chunk = kChannelSize / kUtf16UnitSize - 1;
    // The length text; by default the job's length in UTF-16 units.
    std::optional<std::string> lengthText;
    // Wake bytes sent after the first chunk; 0 leaves the job to an
    // exchange that is already running.
    int wakes = 1;
    // The longest wait for each answer of the module.
    int answerLimitMs = 30000;
  };

  struct Result {
    bool ok = false;
    std::string error;
    std::string announced;
    // Sizes of the chunks the module took, in order.
    std::vector<std::size_t> taken;
    std::size_t sent = 0;
    // The module ended the exchange before every chunk was taken.
    bool endedEarly = false;
    // The length was written: the exchange began.
    bool started = false;
    // It failed waiting for an answer (after `taken`).
    bool noAnswer = false;
  };

  // Chunk sizes for a job: at most `chunk` units, no split surrogate pair,
  // no chunk that reads "Complete".
  static std::vector<std::size_t> SplitChunks(const std::u16string& job, std::size_t chunk);

  // Feeds the job; `connection` carries the wake bytes (unused when
  // options.wakes is 0).
  static Result Send(HostChannels& channels, WakeConnection* connection, const std::u16string& job,
                     const Options& options);
};
