/*
 * Reads typed values out of a request's argument map, with every reader built on FindArgument. The
 * map's transparent comparator lets find take the string_view directly, without building a
 * std::string.
 */
#include "channel/arguments.h"

#include "base/text_conversion.h"

using embedding::Value;
using embedding::ValueMap;

const Value* FindArgument(const ValueMap* arguments, std::string_view key) {
  if (arguments == nullptr) {
    return nullptr;
  }
  const auto found = arguments->find(key);
  return found == arguments->end() ? nullptr : &found->second;
}

bool GetBoolArgument(const ValueMap* arguments, std::string_view key) {
  const Value* value = FindArgument(arguments, key);
  const bool* flag = value ? value->get<bool>() : nullptr;
  return flag != nullptr && *flag;
}

const embedding::ByteList& GetBytesArgument(const ValueMap* arguments, std::string_view key) {
  // The static empty list lets the returned reference stay valid when the key is missing.
  static const embedding::ByteList none;
  const Value* value = FindArgument(arguments, key);
  const embedding::ByteList* bytes = value ? value->get<embedding::ByteList>() : nullptr;
  return bytes ? *bytes : none;
}

std::int32_t GetIntArgument(const ValueMap* arguments, std::string_view key, std::int32_t defaultValue) {
  const Value* value = FindArgument(arguments, key);
  if (value == nullptr) {
    return defaultValue;
  }
  if (const std::int32_t* small = value->get<std::int32_t>()) {
    return *small;
  }
  if (const std::int64_t* large = value->get<std::int64_t>()) {
    // The value keeps only its low 32 bits: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*large));
  }
  // A double or any other kind is not taken as an integer and gives the default.
  return defaultValue;
}

std::string GetStringArgument(const ValueMap* arguments, std::string_view key) {
  const Value* value = FindArgument(arguments, key);
  const std::string* text = value ? value->get<std::string>() : nullptr;
  return text ? *text : std::string();
}

QString GetWideStringArgument(const ValueMap* arguments, std::string_view key) {
  const Value* value = FindArgument(arguments, key);
  const std::string* text = value ? value->get<std::string>() : nullptr;
  return text ? Utf8ToWide(*text) : QString();
}
