/*
 * Reads and writes trusted screenshot devices and keeps them in a map keyed by id, stored as a
 * list in insertion order. In JSON a device's public key is a list of byte values from 0 to 255,
 * and the map is an object from id to device. Reading the map is lenient: an entry that is not an
 * object, fails to parse, or fails the id, name and key checks is dropped on its own, and the
 * other entries are still read.
 */
#include "models/trusted_screenshot_device.h"

#include "models/json_fields.h"
#include "shared/errors.h"
#include "shared/formatters.h"
#include "shared/logging.h"

QString TrustedScreenshotDevice::shownName() const { return formatters::shownName(name); }

using namespace json_fields;

TrustedScreenshotDevice TrustedScreenshotDevice::fromJson(const Json& json) {
  const Json& map = requireObject(json);
  TrustedScreenshotDevice device;
  device.id = requireText(map, "id");
  device.name = requireText(map, "name");
  // Items that are not integers are skipped; integer items are range-checked.
  for (const Json& item : requireList(map, "publicKey")) {
    if (!isInteger(item)) {
      continue;
    }
    const qint64 value = integer(item);
    if (value < 0 || value > 255) {
      failField("publicKey");
    }
    // A value such as 200 is stored as the char with bit pattern 0xC8, and toJson turns it back
    // into 200.
    device.publicKey.append(static_cast<char>(value));
  }
  return device;
}

Json TrustedScreenshotDevice::toJson() const {
  Json key = Json::array();
  // The cast goes through unsigned char first so that bytes above 127 stay positive; 200 is
  // written as 200, not -56.
  for (const char byte : publicKey) {
    key.push_back(static_cast<int>(static_cast<unsigned char>(byte)));
  }
  Json json = Json::object();
  json["id"] = text(id);
  json["name"] = text(name);
  json["publicKey"] = std::move(key);
  return json;
}

// The search by id is linear. A replacement keeps the entry's position, so the order of first
// insertion holds.
void TrustedScreenshotDeviceMap::set(const TrustedScreenshotDevice& device) {
  for (TrustedScreenshotDevice& existing : _devices) {
    if (existing.id == device.id) {
      existing = device;
      return;
    }
  }
  _devices.append(device);
}

bool TrustedScreenshotDeviceMap::remove(const QString& id) {
  // removeIf returns how many devices it removed. Only set adds devices and it keeps ids unique,
  // so the count is at most one.
  return _devices.removeIf([&id](const TrustedScreenshotDevice& d) { return d.id == id; }) > 0;
}

// The returned pointer points into _devices and is valid only until the next set or remove.
const TrustedScreenshotDevice* TrustedScreenshotDeviceMap::find(const QString& id) const {
  for (const TrustedScreenshotDevice& device : _devices) {
    if (device.id == id) {
      return &device;
    }
  }
  return nullptr;
}

QStringList TrustedScreenshotDeviceMap::ids() const {
  QStringList ids;
  for (const TrustedScreenshotDevice& device : _devices) {
    ids.append(device.id);
  }
  return ids;
}

TrustedScreenshotDeviceMap TrustedScreenshotDeviceMap::fromJson(const Json& json) {
  TrustedScreenshotDeviceMap map;
  // Input that is not an object gives an empty map, not an error.
  if (!json.is_object()) {
    return map;
  }
  for (const auto& [key, value] : json.items()) {
    if (!value.is_object()) {
      continue;
    }
    TrustedScreenshotDevice device;
    try {
      device = TrustedScreenshotDevice::fromJson(value);
    } catch (const FormatError&) {
      logging::passedOver(lcController, "a stored trusted device");
      continue;
    }
    // The stored key must equal the device's own id. A later entry with the same id replaces an
    // earlier one through set.
    if (device.id == QString::fromStdString(key) && !device.id.isEmpty() &&
        !device.name.isEmpty() && !device.publicKey.isEmpty()) {
      map.set(device);
    }
  }
  return map;
}

Json TrustedScreenshotDeviceMap::toJson() const {
  Json json = Json::object();
  for (const TrustedScreenshotDevice& device : _devices) {
    // Each key is the device's id, so a map written here and read back keeps every entry whose id,
    // name and key are not empty.
    json[device.id.toStdString()] = device.toJson();
  }
  return json;
}
