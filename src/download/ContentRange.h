// The numbers of a download response's framing headers, read strictly:
// whatever is not exactly what the body needs is refused.
#pragma once
#include <cstdint>

#include <wx/string.h>

// Whole text of decimal digits; false for anything else or an overflow.
bool ParseDecimal(const wxString& text, std::int64_t& value);

// "bytes A-B/SIZE": the first and last byte and the size of the whole. A
// range that stops before the end of the file it names (or a SIZE that is
// not a number) would leave the file short, so it is refused.
bool ParseContentRange(const wxString& text, std::int64_t& first, std::int64_t& last, std::int64_t& total);

// "bytes */SIZE", the answer to a range past the end (416): the size of the
// whole file the server holds.
bool ParseUnsatisfiedRange(const wxString& text, std::int64_t& total);
