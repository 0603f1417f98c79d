#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Formatting.h"

namespace {

constexpr std::uint64_t KB = 1024;
constexpr std::uint64_t MB = KB << 10;
constexpr std::uint64_t GB = MB << 10;
constexpr std::uint64_t TB = GB << 10;
constexpr std::uint64_t PB = TB << 10;
constexpr std::uint64_t EB = PB << 10;

std::string S(const wxString& s) { return s.ToStdString(); }

struct SizeCase {
  std::uint64_t value;
  const char* text;
  bool floatAlike;  // the float variant gives the same text
};

class AutomaticSize : public ::testing::TestWithParam<SizeCase> {};

// Automatic unit, 2 decimals, as every caller uses it.
TEST_P(AutomaticSize, AllVariantsAgree) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(S(FormatSize(c.value)), c.text);
  EXPECT_EQ(S(FormatSize(c.value, 0, 2)), c.text);
  if (c.value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    EXPECT_EQ(S(FormatSignedSize(static_cast<std::int64_t>(c.value))), c.text);
  }
  if (c.floatAlike) {
    EXPECT_EQ(S(FormatSizeFloat(static_cast<float>(c.value))), c.text);
  }
}

const SizeCase kSizes[] = {
    {0, "0.00KB", true},
    {500, "0.48KB", true},
    {1000, "0.97KB", true},
    {1023, "0.99KB", true},
    {1024, "1.00KB", true},
    {1536, "1.50KB", true},
    {2047, "1.99KB", true},  // truncated, not rounded
    {1048575, "1,023.99KB", true},
    {1048576, "1.00MB", true},
    {1073741823, "1,023.99MB", false},  // a float cannot hold it
    {GB, "1.00GB", true},
    {5 * GB, "5.00GB", true},
    {TB - 1, "1,023.99GB", false},
    {TB, "1.00TB", true},
    {3 * TB / 2, "1.50TB", true},
    {PB, "1.00PB", true},
    {1023 * PB, "1,023.00PB", true},
    // The largest unit is taken above 1023 PB; whole-number division sees
    // 1023 here, the float variant 1023.5 (see the rates below).
    {1023 * PB + PB / 2, "1,023.50PB", false},
    {EB - 1, "1,023.99PB", false},  // whole and fraction exact beyond 2^53
    {EB, "1.00EB", true},
    {EB + EB / 4, "1.25EB", true},
    {std::numeric_limits<std::uint64_t>::max(), "15.99EB", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutomaticSize, ::testing::ValuesIn(kSizes));

struct ExplicitCase {
  std::uint64_t value;
  std::uint64_t unit;
  int decimals;
  const char* text;
};

class ExplicitSize : public ::testing::TestWithParam<ExplicitCase> {};

TEST_P(ExplicitSize, UsesTheGivenUnitAndDecimals) {
  const ExplicitCase& c = GetParam();
  EXPECT_EQ(S(FormatSize(c.value, c.unit, c.decimals)), c.text);
}

const ExplicitCase kExplicit[] = {
    {1536, KB, 0, "1KB"},
    {1536, KB, -1, "1KB"},
    {1536, KB, 1, "1.5KB"},
    {1536, KB, 3, "1.500KB"},
    {1048575, KB, 5, "1,023.99902KB"},
    {1048576, KB, 2, "1,024.00KB"},
    {1536, MB, 2, "0.00MB"},
    {3000, 1000, 2, "3.00"},  // not one of the six units: no label
    {7, 1, 0, "7"},
    // Whole parts past 2^31 are shown in full, not cut to 32 bits.
    {5 * TB, 1, 2, "5,497,558,138,880.00"},
    {5 * TB, KB, 2, "5,368,709,120.00KB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExplicitSize, ::testing::ValuesIn(kExplicit));

TEST(Formatting, SignedSizeBelowZeroKeepsSignAndMagnitude) {
  EXPECT_EQ(S(FormatSignedSize(-1536)), "-1.50KB");
  EXPECT_EQ(S(FormatSignedSize(-1048576)), "-1.00MB");
  EXPECT_EQ(S(FormatSignedSize(std::numeric_limits<std::int64_t>::min())), "-8.00EB");
  EXPECT_EQ(S(FormatSignedSize(std::numeric_limits<std::int64_t>::max())), "7.99EB");
  EXPECT_EQ(S(FormatSignedSize(1536, 1024, 1)), "1.5KB");
  EXPECT_EQ(S(FormatSizeFloat(-1536.0f)), "-1.50KB");
}

struct GroupCase {
  std::int32_t n;
  const char* text;
};

class Grouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, PutsCommasEveryThreeDigits) {
  EXPECT_EQ(S(GroupThousands(GetParam().n)), GetParam().text);
}

const GroupCase kGroups[] = {
    {0, "0"},
    {7, "7"},
    {999, "999"},
    {1000, "1,000"},
    {1023, "1,023"},
    {12345, "12,345"},
    {123456, "123,456"},
    {1234567, "1,234,567"},
    {1000000000, "1,000,000,000"},
    {std::numeric_limits<std::int32_t>::max(), "2,147,483,647"},
    {-1234, "-1,234"},
    {std::numeric_limits<std::int32_t>::min(), "-2,147,483,648"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Grouping, ::testing::ValuesIn(kGroups));

struct RateCase {
  float bytesPerSecond;
  const char* text;
};

class Rate : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rate, IsSizePerSecond) {
  EXPECT_EQ(S(FormatRate(GetParam().bytesPerSecond)), GetParam().text);
}

const RateCase kRates[] = {
    {1536.0f, "1.50KB/sec"},
    {0.0f, "0.00KB/sec"},
    {512.0f, "0.50KB/sec"},
    {12636.16f, "12.34KB/sec"},
    {1048575.0f, "1,023.99KB/sec"},
    {1048576.0f, "1.00MB/sec"},
    {2.5f * 1073741824.0f, "2.50GB/sec"},
    // Above 1023 PB counts as EB, also when short of 1024 PB.
    {std::ldexp(2047.0f, 49), "0.99EB/sec"},
    {std::ldexp(1023.0f, 50), "1,023.00PB/sec"},
    // Far past the largest unit: the whole part is shown in full.
    {1.0e30f, "867,361,751,040.00EB/sec"},
    {std::nanf(""), ""},
    {std::numeric_limits<float>::infinity(), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Rate, ::testing::ValuesIn(kRates));

struct TimeCase {
  const char* name;
  std::int64_t elapsedMs;
  std::int64_t size;
  std::int64_t transferred;
  bool formed;
  const char* text;  // "before" when no new text is formed
};

class TimeLeft : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLeft, FormsHoursMinutesSeconds) {
  const TimeCase& c = GetParam();
  wxString text = "before";
  EXPECT_EQ(FormatTimeLeft(c.elapsedMs, c.size, c.transferred, text), c.formed);
  EXPECT_EQ(S(text), c.text);
}

const TimeCase kTimes[] = {
    {"hour_minutes_seconds", 1000, 3726, 1, true, "01:02:05"},
    {"under_a_minute", 1000, 60, 1, true, "00:00:59"},
    {"half_way", 60000, 200, 100, true, "00:01:00"},
    {"hours_not_wrapped", 1000, 360001, 1, true, "100:00:00"},
    {"done", 5000, 100, 100, true, "00:00:00"},
    {"nothing_elapsed", 0, 100, 50, false, "before"},
    {"nothing_transferred", 5000, 100, 0, false, "before"},
    {"nothing_at_all", 0, 0, 0, false, "before"},
    // More received than announced (size 0 = unknown): nothing left, not a
    // negative time.
    {"past_the_size", 5000, 100, 200, true, "00:00:00"},
    {"unknown_size", 5000, 0, 200, true, "00:00:00"},
    // elapsed x size is past 2^63 here.
    {"product_past_64_bits", 10000000, 10000000000000, 5000000000000, true, "02:46:40"},
    {"beyond_any_clock", 1000000000, 1000000000000000000, 1, true, "2562047788015215:30:07"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimeLeft, ::testing::ValuesIn(kTimes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
