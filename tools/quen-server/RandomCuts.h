// The soak mode's cuts: a fixed number of connections, chosen at random
// from a seed, are shut down in the middle of a body (while an upload piece
// is read, or while a download is sent). Each cut happens once; when all are
// spent the server behaves normally, so a client that retries always ends.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

class RandomCuts {
public:
  RandomCuts(std::int64_t count, std::uint64_t seed) : left_(count), rng_(seed) {}

  // For a body of about `span` bytes: true when this body is to be cut, with
  // *at the number of its bytes that go through first (1 .. span - 1). A
  // body of fewer than 2 bytes has no middle and is never cut.
  bool Draw(std::int64_t span, std::int64_t* at);
  // A drawn cut that never came (the body was shorter than thought) goes
  // back to the pool.
  void GiveBack();
  std::int64_t Left() const;

private:
  mutable std::mutex mutex_;
  std::int64_t left_;
  std::mt19937_64 rng_;
};
