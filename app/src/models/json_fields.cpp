/*
 * Parses stored JSON and reads typed fields from records, throwing FormatError when a field is
 * missing or has the wrong type. It also turns Qt values back into Json. Parsing goes through a
 * SAX builder that indexes the keys of large objects. A JSON null is treated everywhere as an
 * absent field.
 */
#include "models/json_fields.h"

#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QSet>

#include "shared/errors.h"

namespace json_fields {
namespace {

// Builds the value as the library's own reader does, but finds the keys of a
// large object through an index: its objects search their keys one by one,
// which makes an object of n keys cost n squared (a folder's offsets, say).
class IndexedBuilder {
 public:
  explicit IndexedBuilder(Json& root) : _root(root) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
  bool string(std::string& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

  // The container pointers pushed onto `_open` stay valid because a container only grows while it
  // is the innermost open one.
  bool start_object(std::size_t) {
    Json* object = place(Json::object());
    _open.push_back({object, {}});
    return true;
  }
  bool key(std::string& name) {
    Open& open = _open.back();
    Json::object_t& members = open.value->get_ref<Json::object_t&>();
    // Below 16 keys a linear find is cheap. From 16 on, the index is built once from the keys so
    // far. Its `emplace` both checks for the key and reserves position `members.size()`, which is
    // exactly where `emplace_back` puts a new key.
    if (members.size() < kIndexFrom) {
      const auto found = members.find(name);
      if (found != members.end()) {
        _member = &found->second;
        return true;
      }
    } else {
      if (open.index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) open.index.emplace((members.begin() + i)->first, i);
      }
      const auto [found, added] = open.index.emplace(name, members.size());
      // A duplicate key reuses the earlier slot, and the later value overwrites it: {"a":1,"a":2}
      // reads as a=2.
      if (!added) {
        _member = &(members.begin() + found->second)->second;
        return true;
      }
    }
    // The base list's own append: the map's would search the keys again.
    members.emplace_back(std::move(name), nullptr);
    _member = &members.back().second;
    return true;
  }
  bool end_object() {
    _open.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Json* array = place(Json::array());
    _open.push_back({array, {}});
    return true;
  }
  bool end_array() {
    _open.pop_back();
    return true;
  }
  // Returning false makes `sax_parse` return false, which `parse` turns into nullopt.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> index;
  };

  // Where the next value goes: the root, the next item of the open list, or
  // the member whose key came last.
  template <class T>
  Json* place(T&& value) {
    // A bare scalar document, such as `5`, becomes the root itself.
    if (_open.empty()) {
      _root = Json(std::forward<T>(value));
      return &_root;
    }
    Json& container = *_open.back().value;
    if (container.is_array()) {
      container.get_ref<Json::array_t&>().emplace_back(std::forward<T>(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    *_member = Json(std::forward<T>(value));
    return _member;
  }

  Json& _root;
  std::vector<Open> _open;
  Json* _member = nullptr;
};

}  // namespace

// Yields nullopt both for malformed input and for any exception the library throws.
std::optional<Json> parse(const char* first, const char* last) {
  Json value;
  IndexedBuilder builder(value);
  try {
    if (!Json::sax_parse(first, last, &builder)) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return value;
}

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
  // Both a missing key and an explicit null count as absent, so optional readers fall back and
  // required ones fail.
  if (it == map.end() || it->is_null()) {
    return nullptr;
  }
  return &*it;
}

// Unsigned values above the qint64 maximum, such as 2^63, are rejected rather than wrapped.
// Floats, even 1.0, fail `is_number_integer` and so are not integers.
bool isInteger(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
  }
  return value.is_number_integer();
}

// Callers check `isInteger` first, so the unsigned cast cannot overflow.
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

// Only absence gives the fallback; a present value of the wrong type still throws through
// `requireInteger`.
qint64 optionalInteger(const Json& map, const char* key, qint64 fallback) {
  return find(map, key) == nullptr ? fallback : requireInteger(map, key);
}

// A missing key or null gives the fallback; any non-boolean value throws.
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

// A missing value and an unparsable timestamp both raise the same field error.
Timestamp requireTime(const Json& map, const char* key) {
  const auto parsed = Timestamp::fromIsoString(requireText(map, key));
  if (!parsed) {
    failField(key);
  }
  return *parsed;
}

// Items that are not strings are skipped silently instead of failing the record.
QStringList textItems(const Json& list) {
  QStringList items;
  for (const Json& item : list) {
    if (item.is_string()) {
      items.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
  }
  return items;
}

// Duplicates are dropped while first occurrences keep their order: ["a","b","a"] gives ["a","b"].
// A present value that is not a list throws.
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

// Writes null for nullopt, which `find` reads back as absent.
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
