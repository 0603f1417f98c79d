#include "RandomCuts.h"

bool RandomCuts::Draw(std::int64_t span, std::int64_t* at) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (left_ <= 0 || span < 2) return false;
  // Every other body on average, so the cuts spread over the run instead of
  // hitting the first requests only.
  if (rng_() % 2 == 0) return false;
  --left_;
  *at = 1 + static_cast<std::int64_t>(rng_() % static_cast<std::uint64_t>(span - 1));
  return true;
}

void RandomCuts::GiveBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++left_;
}

std::int64_t RandomCuts::Left() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return left_;
}
