#include "models/json_fields.h"

#include <limits>

#include <QSet>

#include "shared/errors.h"

namespace json_fields {

void failField(const char* key) {
  throw FormatError(
      QStringLiteral("The stored value \"%1\" is missing or has the wrong type.").arg(QLatin1String(key)));
}

void failNotObject() { throw FormatError(QStringLiteral("The stored record is not an object.")); }

const Json& requireObject(const Json& value) {
  if (!value.is_object()) {
    failNotObject();
  }
  return value;
}

const Json* find(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) {
    return nullptr;
  }
  return &*it;
}

bool isInteger(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
  }
  return value.is_number_integer();
}

qint64 integer(const Json& value) {
  return value.is_number_unsigned() ? static_cast<qint64>(value.get<std::uint64_t>())
                                    : value.get<qint64>();
}

QString requireText(const Json& map, const char* key) {
  const auto value = optionalText(map, key);
  if (!value) {
    failField(key);
  }
  return *value;
}

std::optional<QString> optionalText(const Json& map, const char* key) {
  const Json* value = find(map, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    failField(key);
  }
  return QString::fromStdString(value->get_ref<const std::string&>());
}

qint64 requireInteger(const Json& map, const char* key) {
  const Json* value = find(map, key);
  if (value == nullptr || !isInteger(*value)) {
    failField(key);
  }
  return integer(*value);
}

qint64 optionalInteger(const Json& map, const char* key, qint64 fallback) {
  return find(map, key) == nullptr ? fallback : requireInteger(map, key);
}

bool optionalBool(const Json& map, const char* key, bool fallback) {
  const Json* value = find(map, key);
  if (value == nullptr) {
    return fallback;
  }
  if (!value->is_boolean()) {
    failField(key);
  }
  return value->get<bool>();
}

const Json& requireList(const Json& map, const char* key) {
  const Json* value = find(map, key);
  if (value == nullptr || !value->is_array()) {
    failField(key);
  }
  return *value;
}

Timestamp requireTime(const Json& map, const char* key) {
  const auto parsed = Timestamp::fromIsoString(requireText(map, key));
  if (!parsed) {
    failField(key);
  }
  return *parsed;
}

QStringList textItems(const Json& list) {
  QStringList items;
  for (const Json& item : list) {
    if (item.is_string()) {
      items.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
  }
  return items;
}

QStringList optionalTextSet(const Json& map, const char* key) {
  if (find(map, key) == nullptr) {
    return {};
  }
  QStringList unique;
  QSet<QString> seen;
  for (const QString& item : textItems(requireList(map, key))) {
    if (!seen.contains(item)) {
      seen.insert(item);
      unique.append(item);
    }
  }
  return unique;
}

Json text(const QString& value) { return Json(value.toStdString()); }

Json textOrNull(const std::optional<QString>& value) { return value ? text(*value) : Json(nullptr); }

Json time(const Timestamp& value) { return text(value.toIsoString()); }

Json textList(const QStringList& values) {
  Json list = Json::array();
  for (const QString& value : values) {
    list.push_back(text(value));
  }
  return list;
}

}  // namespace json_fields
