// Readers for the fields of a stored JSON object. A required key that is
// missing, null or of the wrong type, and an optional key of the wrong type,
// fail with a FormatError; an optional key that is absent or null gives the
// default.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/timestamp.h"

namespace json_fields {

[[noreturn]] void failField(const char* key);
[[noreturn]] void failNotObject();

// The value itself when it is an object.
const Json& requireObject(const Json& value);
// The value under the key; nullptr when absent or null.
const Json* find(const Json& map, const char* key);

bool isInteger(const Json& value);
qint64 integer(const Json& value);

QString requireText(const Json& map, const char* key);
std::optional<QString> optionalText(const Json& map, const char* key);
qint64 requireInteger(const Json& map, const char* key);
qint64 optionalInteger(const Json& map, const char* key, qint64 fallback);
bool optionalBool(const Json& map, const char* key, bool fallback);
const Json& requireList(const Json& map, const char* key);
Timestamp requireTime(const Json& map, const char* key);
// Only the text items of a list.
QStringList textItems(const Json& list);
// Absent or null: empty; otherwise the text items of the list, each once.
QStringList optionalTextSet(const Json& map, const char* key);

// The JSON text from `first` to `last`, as Json::parse reads it (a repeated
// key keeps its first place and its last value), in time that grows with the
// number of keys rather than its square; none when it is not JSON.
std::optional<Json> parse(const char* first, const char* last);

Json text(const QString& value);
Json textOrNull(const std::optional<QString>& value);
Json time(const Timestamp& value);
Json textList(const QStringList& values);

template <class E>
Json enumValue(E value) {
  return Json(enumNameUtf8(value));
}

template <class E>
E optionalEnum(const Json& map, const char* key, E fallback) {
  const Json* value = find(map, key);
  if (value == nullptr) {
    return fallback;
  }
  if (!value->is_string()) {
    failField(key);
  }
  const auto member = enumFromName<E>(QString::fromStdString(value->get_ref<const std::string&>()));
  if (!member) {
    failField(key);
  }
  return *member;
}

template <class E>
E requireEnum(const Json& map, const char* key) {
  if (find(map, key) == nullptr) {
    failField(key);
  }
  return optionalEnum<E>(map, key, E{});
}

}  // namespace json_fields
