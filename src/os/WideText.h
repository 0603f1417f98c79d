// UTF-8 texts to and from the UTF-16 the Windows interfaces take. Windows
// only: the POSIX side never needs wide texts.
#pragma once
#include <string>

// Invalid UTF-8 becomes U+FFFD; the empty text stays empty.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
