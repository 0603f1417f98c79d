#include "window/ProgressMeter.h"

#include <cmath>

#include "platform/Formatting.h"

bool ProgressMeter::Tick(std::int64_t nowMs, wxString& rateText) {
  rateText.clear();
  if (nowMs - m_lastRowMs <= kRowPeriodMs) return false;
  if (nowMs - m_lastRateMs > kRatePeriodMs || !m_rateShown) {
    m_rateShown = true;
    const float perMs =
        static_cast<float>(static_cast<double>(m_rateBytes) / static_cast<double>(nowMs - m_lastRateMs));
    if (std::isfinite(perMs * 1000.0f)) {
      rateText = FormatRate(perMs * 1000.0f);
      m_lastRate = perMs * 1000.0f;
      m_rateBytes = 0;
    }
    m_lastRateMs = nowMs;
  }
  m_lastRowMs = nowMs;
  return true;
}
