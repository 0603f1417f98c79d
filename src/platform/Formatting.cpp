#include "platform/Formatting.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kMB = kKB << 10;
constexpr std::uint64_t kGB = kMB << 10;
constexpr std::uint64_t kTB = kGB << 10;
constexpr std::uint64_t kPB = kTB << 10;
constexpr std::uint64_t kEB = kPB << 10;
// Callers pass 2; the cap only keeps a wild argument from building a huge text.
constexpr int kMaxDecimals = 18;

struct Unit {
  std::uint64_t size;
  const char* label;
};
constexpr Unit kUnits[] = {{kKB, "KB"}, {kMB, "MB"}, {kGB, "GB"},
                           {kTB, "TB"}, {kPB, "PB"}, {kEB, "EB"}};

std::uint64_t ChooseUnit(std::uint64_t n) {
  if (n / kPB > 1023) return kEB;
  if (n / kTB >= 1024) return kPB;
  if (n / kGB >= 1024) return kTB;
  if (n / kMB >= 1024) return kGB;
  if (n / kKB >= 1024) return kMB;
  return kKB;
}

const char* LabelOf(double unitSize) {
  for (const Unit& u : kUnits) {
    if (static_cast<double>(u.size) == unitSize) return u.label;
  }
  return "";
}

// "1234567" -> "1,234,567"
std::string GroupDigits(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

int ClampDecimals(int decimals) {
  if (decimals < 0) return 0;
  return decimals > kMaxDecimals ? kMaxDecimals : decimals;
}

wxString Compose(bool negative, const std::string& wholeDigits, const std::string& fraction,
                 const char* label) {
  std::string text = negative ? "-" : "";
  text += GroupDigits(wholeDigits);
  if (!fraction.empty()) {
    text += '.';
    text += fraction;
  }
  text += label;
  return wxString::FromAscii(text.c_str());
}

// Truncated decimals of rem / unit, digit by digit, so no rounding and no
// overflow whatever the size.
// Ten times the remainder is built by ten modular additions (no 128-bit
// integer on 32-bit targets); each wrap past unit is one more in the digit.
std::string FractionDigits(std::uint64_t rem, std::uint64_t unit, int decimals) {
  std::string out;
  std::uint64_t r = rem;  // always below unit
  for (int i = 0; i < decimals; ++i) {
    int digit = 0;
    std::uint64_t acc = 0;
    for (int k = 0; k < 10; ++k) {
      if (acc >= unit - r) {
        acc -= unit - r;
        ++digit;
      } else {
        acc += r;
      }
    }
    out += static_cast<char>('0' + digit);
    r = acc;
  }
  return out;
}

wxString FormatMagnitude(bool negative, std::uint64_t n, std::uint64_t unit, int decimals) {
  if (unit == 0) unit = ChooseUnit(n);
  decimals = ClampDecimals(decimals);
  // The whole part is kept in 64 bits: a 32-bit one would show nonsense for
  // a caller-given small unit.
  const std::uint64_t whole = n / unit;
  return Compose(negative, std::to_string(whole), FractionDigits(n % unit, unit, decimals),
                 LabelOf(static_cast<double>(unit)));
}

std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

}  // namespace

wxString FormatSize(std::uint64_t value, std::uint64_t unit, int decimals) {
  return FormatMagnitude(false, value, unit, decimals);
}

wxString FormatSignedSize(std::int64_t value, std::int64_t unit, int decimals) {
  // Below zero: sign and magnitude, rather than a negative fraction.
  const bool negative = (value < 0) != (unit < 0) && value != 0;
  return FormatMagnitude(negative, Magnitude(value), Magnitude(unit), decimals);
}

wxString FormatSizeFloat(float value, float unit, int decimals) {
  if (!std::isfinite(value) || !std::isfinite(unit)) return wxString();
  const bool negative = (value < 0) != (unit < 0) && value != 0;
  const float v = std::fabs(value);
  float u = std::fabs(unit);
  if (u == 0) {
    // EB is taken above 1023 PB, like the whole-number variants; only a
    // float can lie between 1023 and 1024 PB, and it gets EB.
    if (v / static_cast<float>(kPB) > 1023.0f) {
      u = static_cast<float>(kEB);
    } else {
      u = static_cast<float>(kKB);
      while (u < static_cast<float>(kPB) && v / u >= 1024.0f) u *= 1024.0f;
    }
  }
  const float q = v / u;
  if (!std::isfinite(q)) return wxString();
  const float whole = std::trunc(q);

  std::string wholeDigits;
  if (whole < 9.0e18f) {
    wholeDigits = std::to_string(static_cast<long long>(whole));
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(whole));
    wholeDigits = buf;
  }

  decimals = ClampDecimals(decimals);
  // Single precision, as the rate is computed; beyond 9 digits a float has
  // nothing more to show.
  const int exact = decimals > 9 ? 9 : decimals;
  std::string fraction;
  if (decimals > 0) {
    long long scale = 1;
    for (int i = 0; i < exact; ++i) scale *= 10;
    long long f = static_cast<long long>((q - whole) * static_cast<float>(scale));
    if (f < 0) f = 0;
    if (f >= scale) f = scale - 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", exact, f);
    fraction = buf;
    fraction.append(static_cast<std::size_t>(decimals - exact), '0');
  }
  return Compose(negative, wholeDigits, fraction, LabelOf(static_cast<double>(u)));
}

wxString GroupThousands(std::int32_t n) {
  const std::int64_t wide = n;
  const std::string digits = std::to_string(wide < 0 ? -wide : wide);
  return wxString::FromAscii(((wide < 0 ? "-" : "") + GroupDigits(digits)).c_str());
}

wxString FormatRate(float bytesPerSecond) {
  const wxString size = FormatSizeFloat(bytesPerSecond);
  if (size.empty()) return wxString();
  return size + "/sec";
}

bool FormatTimeLeft(std::int64_t elapsedMs, std::int64_t size, std::int64_t transferred,
                    wxString& text) {
  if (elapsedMs == 0 || transferred == 0) return false;
  // In floating point: elapsed x size overflows 64 bits for large files on
  // long runs.
  const float estimate = static_cast<float>(static_cast<double>(elapsedMs) *
                                            static_cast<double>(size) /
                                            static_cast<double>(transferred));
  if (!std::isfinite(estimate)) return false;
  const float remainingSec = (estimate - static_cast<float>(elapsedMs)) / 1000.0f;
  // More sent than announced (size unknown or 0) means nothing left to wait for.
  std::int64_t seconds = 0;
  if (remainingSec >= 9.2e18f) {
    seconds = INT64_MAX;
  } else if (remainingSec > 0) {
    seconds = static_cast<std::int64_t>(remainingSec);
  }
  const long long hours = seconds / 3600;
  const int minutes = static_cast<int>((seconds % 3600) / 60);
  const int secs = static_cast<int>((seconds % 3600) % 60);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", hours, minutes, secs);
  text = wxString::FromAscii(buf);
  return true;
}
