// The host's only conversions between the channel's UTF-8 and the UTF-16 of
// host strings. Both are strict: input that is not valid in its encoding gives
// an empty string instead of a string with replacement characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

// Embedded NUL bytes are converted like any other character. Overlong forms,
// UTF-16 surrogates encoded in UTF-8, code points above U+10FFFF and truncated
// sequences make the whole input invalid.
QString Utf8ToWide(const char* data, std::size_t length);
QString Utf8ToWide(std::string_view utf8);

// Converts `text` up to its first NUL and at most its first
// kMaximumWideToUtf8Units code units; nullptr, empty input and an unpaired
// surrogate in that range give an empty string.
inline constexpr std::size_t kMaximumWideToUtf8Units = 32767;
std::string WideToUtf8(const char16_t* text);
std::string WideToUtf8(const QString& text);

// At most `units` UTF-16 units, never ending inside a surrogate pair: half a
// character would make the whole text invalid further on.
QString CutToUnits(const QString& text, qsizetype units);
