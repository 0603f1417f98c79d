// When a worker posts a progress row and when that row carries a new rate:
// rows at most every 100 ms, the rate at most every second (and on the
// first row of a file), from the bytes moved since the last rate.
#pragma once
#include <cstdint>

#include <wx/string.h>

class ProgressMeter {
public:
  static constexpr std::int64_t kRowPeriodMs = 100;
  static constexpr std::int64_t kRatePeriodMs = 1000;

  explicit ProgressMeter(std::int64_t nowMs) : m_lastRowMs(nowMs), m_lastRateMs(nowMs) {}

  void Add(std::int64_t bytes) { m_rateBytes += bytes; }

  // True when a row is due now; rateText is then the new rate ("... /sec")
  // or empty when no rate is due or none can be formed (the bytes carry
  // over to the next one).
  bool Tick(std::int64_t nowMs, wxString& rateText);
  // Bytes per second of the last rate text formed; 0 before the first.
  float LastRate() const { return m_lastRate; }

private:
  std::int64_t m_lastRowMs;
  std::int64_t m_lastRateMs;
  std::int64_t m_rateBytes = 0;
  bool m_rateShown = false;
  float m_lastRate = 0.0f;
};
