// Texts for sizes, rates and remaining times, alike everywhere they show.
#pragma once
#include <cstdint>
#include <wx/string.h>

// unit 0 chooses the unit; callers pass 0 and 2 decimals.
wxString FormatSize(std::uint64_t value, std::uint64_t unit = 0, int decimals = 2);
wxString FormatSignedSize(std::int64_t value, std::int64_t unit = 0, int decimals = 2);
wxString FormatSizeFloat(float value, float unit = 0, int decimals = 2);
wxString GroupThousands(std::int32_t n);

// FormatSizeFloat(bytesPerSecond) + "/sec".
wxString FormatRate(float bytesPerSecond);

// Remaining time "%02d:%02d:%02d" from elapsed ms, size and bytes so far.
// Returns false (text untouched) when no new text can be formed.
bool FormatTimeLeft(std::int64_t elapsedMs, std::int64_t size, std::int64_t transferred,
                    wxString& text);
