// Which bytes the download page sends, from the Range header and the
// module's "_filesize" query value.
#include <gtest/gtest.h>

#include "ByteRange.h"
#include "RandomCuts.h"

namespace {

using Kind = ByteRange::Kind;

TEST(ByteRange, ChoosesTheBytesToSend) {
  struct Case {
    const char* range;
    const char* filesize;  // nullptr: no _filesize in the query
    std::int64_t size;
    Kind kind;
    std::int64_t first, last;
  } cases[] = {
      // no range at all
      {"", nullptr, 100, Kind::Whole, 0, 99},
      {"", nullptr, 0, Kind::Whole, 0, -1},
      // bytes=N-
      {"bytes=0-", nullptr, 100, Kind::Partial, 0, 99},
      {"bytes=40-", nullptr, 100, Kind::Partial, 40, 99},
      {"bytes=99-", nullptr, 100, Kind::Partial, 99, 99},
      {"bytes=100-", nullptr, 100, Kind::Unsatisfiable, 0, -1},
      {"bytes=5000-", nullptr, 100, Kind::Unsatisfiable, 0, -1},
      {"bytes=0-", nullptr, 0, Kind::Unsatisfiable, 0, -1},
      // bytes=N-M
      {"bytes=10-19", nullptr, 100, Kind::Partial, 10, 19},
      {"bytes=10-10", nullptr, 100, Kind::Partial, 10, 10},
      {"bytes=90-200", nullptr, 100, Kind::Partial, 90, 99},  // last cut to the end
      {"bytes=100-200", nullptr, 100, Kind::Unsatisfiable, 0, -1},
      // suffix ranges
      {"bytes=-10", nullptr, 100, Kind::Partial, 90, 99},
      {"bytes=-100", nullptr, 100, Kind::Partial, 0, 99},
      {"bytes=-500", nullptr, 100, Kind::Partial, 0, 99},
      {"bytes=-1", nullptr, 0, Kind::Unsatisfiable, 0, -1},
      // several ranges, other units, malformed: the whole body
      {"bytes=0-1,5-6", nullptr, 100, Kind::Whole, 0, 99},
      {"items=0-5", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=-0", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=20-10", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=a-", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=10", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes= 10-", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=+10-", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=-", nullptr, 100, Kind::Whole, 0, 99},
      {"bytes=1234567890123456789-", nullptr, 100, Kind::Whole, 0, 99},  // 19 digits
      {"Bytes=10-", nullptr, 100, Kind::Whole, 0, 99},
      // past 4 GiB, where 32-bit counts would wrap
      {"bytes=5000000000-5000000999", nullptr, 6000000000, Kind::Partial, 5000000000, 5000000999},
      // the module's _filesize: used only without a Range header
      {"", "40", 100, Kind::Partial, 40, 99},
      {"", "0", 100, Kind::Whole, 0, 99},
      {"", "100", 100, Kind::Unsatisfiable, 0, -1},
      {"", "x", 100, Kind::Whole, 0, 99},
      {"", "", 100, Kind::Whole, 0, 99},
      {"", "-5", 100, Kind::Whole, 0, 99},
      {"bytes=60-", "40", 100, Kind::Partial, 60, 99},
      {"bytes=0-1,5-6", "40", 100, Kind::Whole, 0, 99},  // a Range header, even an ignored one, wins
  };
  for (const auto& c : cases) {
    const ByteRange r = ByteRange::Choose(c.range, c.filesize != nullptr, c.filesize ? c.filesize : "", c.size);
    const std::string what = std::string(c.range) + " _filesize=" + (c.filesize ? c.filesize : "(none)") +
                             " size=" + std::to_string(c.size);
    EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(c.kind)) << what;
    EXPECT_EQ(r.first, c.first) << what;
    EXPECT_EQ(r.last, c.last) << what;
  }
}

// The soak mode's cuts: bounded, inside the body, repeatable from the seed.
TEST(RandomCuts, BoundedInsideTheBodyAndRepeatable) {
  auto draws = [](std::uint64_t seed) {
    RandomCuts cuts(5, seed);
    std::vector<std::int64_t> points;
    for (int i = 0; i < 200; ++i) {
      std::int64_t at = -1;
      if (cuts.Draw(1000, &at)) points.push_back(at);
    }
    EXPECT_EQ(cuts.Left(), 0);
    return points;
  };
  const auto a = draws(7);
  ASSERT_EQ(a.size(), 5u);
  for (auto at : a) {
    EXPECT_GE(at, 1);
    EXPECT_LE(at, 999);
  }
  EXPECT_EQ(draws(7), a);
  EXPECT_NE(draws(8), a);

  RandomCuts tiny(100, 1);
  std::int64_t at = -1;
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(tiny.Draw(1, &at));  // no middle to cut in
    EXPECT_FALSE(tiny.Draw(0, &at));
  }
  RandomCuts one(1, 3);
  while (!one.Draw(2, &at)) {
  }
  EXPECT_EQ(at, 1);
  EXPECT_FALSE(one.Draw(2, &at));
  one.GiveBack();  // a cut that never came can be drawn again
  EXPECT_EQ(one.Left(), 1);
}

}  // namespace
