// When progress rows and rates are due, from the bytes since the last rate.
#include <gtest/gtest.h>

#include "window/ProgressMeter.h"

namespace {

struct Step {
  std::int64_t addBytes;  // added before the tick
  std::int64_t atMs;      // ms after the start
  bool rowDue;
  const char* rate;  // expected rate text ("" = none)
};

TEST(ProgressMeter, RowsEvery100MsRatesEverySecondAndOnTheFirstRow) {
  const Step steps[] = {
      {1000, 50, false, ""},            // too early for a row
      {1000, 100, false, ""},           // exactly 100 ms is not more than 100
      {0, 200, true, "9.76KB/sec"},     // first row always carries a rate: 2000 B in 200 ms (cut, not rounded)
      {5000, 250, false, ""},
      {5000, 301, true, ""},            // a row, but the rate waits for its second
      {0, 1200, true, ""},              // 1000 ms since the last rate: not more
      {0, 1201, false, ""},             // row too soon
      {10240, 1302, true, "17.93KB/sec"}, // 20240 B over 1102 ms
  };
  ProgressMeter meter(0);
  for (const Step& s : steps) {
    meter.Add(s.addBytes);
    wxString rate;
    EXPECT_EQ(meter.Tick(s.atMs, rate), s.rowDue) << "at " << s.atMs;
    EXPECT_EQ(rate, wxString(s.rate)) << "at " << s.atMs;
  }
}

}  // namespace
