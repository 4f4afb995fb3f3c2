// Readers for the argument map of a channel request. They never fail: a
// missing key or a value of another kind gives the reader's default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "embedding/value.h"

// The value under exactly `key`, or nullptr without a map or such a key.
const embedding::Value* FindArgument(const embedding::ValueMap* arguments, std::string_view key);
bool GetBoolArgument(const embedding::ValueMap* arguments, std::string_view key);
// The bytes live in `arguments`; an empty list when there are none.
const embedding::ByteList& GetBytesArgument(const embedding::ValueMap* arguments, std::string_view key);
// A 64-bit integer gives its low 32 bits, read as signed.
std::int32_t GetIntArgument(const embedding::ValueMap* arguments, std::string_view key,
                            std::int32_t defaultValue);
std::string GetStringArgument(const embedding::ValueMap* arguments, std::string_view key);
// The string through Utf8ToWide: invalid UTF-8 gives an empty string.
QString GetWideStringArgument(const embedding::ValueMap* arguments, std::string_view key);
