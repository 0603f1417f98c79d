// How both windows read a job's values: every value in the JSON reader's
// text form (a string unchanged, numbers in decimal, true/false, "null" for
// null or an absent key), numbers from that text's leading digits.
#pragma once
#include <cstdint>

#include <wx/string.h>

class JsonValue;

wxString JobText(const JsonValue& value);
// Leading decimal digits with an optional sign; 0 when there are none;
// clamped to the type's range.
std::int32_t JobInt32(const wxString& text);
std::int64_t JobInt64(const wxString& text);
inline std::int32_t JobInt32(const JsonValue& value) { return JobInt32(JobText(value)); }
inline std::int64_t JobInt64(const JsonValue& value) { return JobInt64(JobText(value)); }
