/*
 * Builds, copies, stores and checks the user's settings. fromJson reads each switch with its
 * default and each name through its normaliser, then replaces a name its validator rejects with
 * the fallback device name or the default folder name. toJson writes every field in a fixed key
 * order, with the two device maps written by their own toJson. Each validator checks its rules in
 * a set order and returns the message of the first rule the name breaks, so a name with several
 * faults reports only the earliest.
 */
#include "models/kestrovane_settings.h"

#include <algorithm>

#include "models/json_fields.h"
#include "shared/formatters.h"

using namespace json_fields;

namespace {

// Counts only C0 controls (U+0000 to U+001F); DEL and U+0080 to U+009F pass this check.
bool hasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x1F; });
}

// The receive folder's name must be one the host keeps as it is (its safe
// file name rule): none of these characters, no "." or blank at the end, and
// no stem that is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9, in any case; the stem ends at the last "." that is not the first
// character).
bool hasHostRefusedCharacter(const QString& name) {
  // Only these six characters; path separators and ':' are refused earlier in validateFolderName.
  return std::any_of(name.begin(), name.end(), [](QChar c) { return QStringView(u"<>\"|?*").contains(c); });
}

bool isDeviceName(const QString& name) {
  // A dot at index 0 does not end the stem, so ".con" keeps its whole text as the stem. Only the
  // last dot counts, so "nul.tar.gz" has the stem "nul.tar" and passes.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString stem = dot > 0 ? name.left(dot) : name;
  // Uppercases ASCII letters only, which makes the comparison case-insensitive for these Latin
  // names and leaves other characters alone.
  for (QChar& c : stem) {
    if (c >= u'a' && c <= u'z') {
      c = QChar(c.unicode() - (u'a' - u'A'));
    }
  }
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") {
    return true;
  }
  // Exactly one digit from 1 to 9 must follow COM or LPT, so "COM0" and "COM10" are not reserved.
  return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && stem[3] >= u'1' &&
         stem[3] <= u'9';
}

}  // namespace

KestrovaneSettings KestrovaneSettings::copyWith(const KestrovaneSettingsChanges& changes) const {
  // Starts from a full copy, so fields with no counterpart in the changes (the sharing switch and
  // the target map) keep their value.
  KestrovaneSettings copy = *this;
  if (changes.deviceName) {
    copy.deviceName = *changes.deviceName;
  }
  if (changes.receiveFolderName) {
    copy.receiveFolderName = *changes.receiveFolderName;
  }
  if (changes.visible) {
    copy.visible = *changes.visible;
  }
  if (changes.autoAcceptTransfers) {
    copy.autoAcceptTransfers = *changes.autoAcceptTransfers;
  }
  if (changes.launchAtStartup) {
    copy.launchAtStartup = *changes.launchAtStartup;
  }
  if (changes.automaticScreenshotSources) {
    copy.automaticScreenshotSources = *changes.automaticScreenshotSources;
  }
  return copy;
}

KestrovaneSettings KestrovaneSettings::fromJson(const Json& json, const QString& fallbackDeviceName) {
  const Json& map = requireObject(json);
  const QString deviceName =
      normaliseDeviceName(optionalText(map, "deviceName").value_or(fallbackDeviceName));
  const QString folderName =
      normaliseFolderName(optionalText(map, "receiveFolderName").value_or(defaultReceiveFolderName));
  // An absent key gives an empty map; a present key, null included, is passed to the map's own
  // fromJson.
  const auto devices = [&map](const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? TrustedScreenshotDeviceMap() : TrustedScreenshotDeviceMap::fromJson(*it);
  };

  KestrovaneSettings settings;
  settings.automaticScreenshotSources = devices("automaticScreenshotSources");
  settings.automaticScreenshotTargets = devices("automaticScreenshotTargets");
  settings.visible = optionalBool(map, "visible", true);
  settings.autoAcceptTransfers = optionalBool(map, "autoAcceptTransfers", false);
  settings.launchAtStartup = optionalBool(map, "launchAtStartup", false);
  settings.automaticScreenshotSharingEnabled =
      optionalBool(map, "automaticScreenshotSharingEnabled", false);
  // The validator returns a message on failure, so a present result means the name is rejected and
  // the fallback is stored exactly as given.
  settings.deviceName = validateDeviceName(deviceName) ? fallbackDeviceName : deviceName;
  // Example: a stored "CON" is unchanged by normalising but fails isDeviceName, so the default
  // "Kestrovane" is stored.
  settings.receiveFolderName = validateFolderName(folderName) ? defaultReceiveFolderName : folderName;
  return settings;
}

Json KestrovaneSettings::toJson() const {
  // Keys are inserted in this order, and the ordered Json keeps that order in the output.
  Json json = Json::object();
  json["deviceName"] = text(deviceName);
  json["receiveFolderName"] = text(receiveFolderName);
  json["visible"] = visible;
  json["autoAcceptTransfers"] = autoAcceptTransfers;
  json["launchAtStartup"] = launchAtStartup;
  json["automaticScreenshotSharingEnabled"] = automaticScreenshotSharingEnabled;
  json["automaticScreenshotSources"] = automaticScreenshotSources.toJson();
  json["automaticScreenshotTargets"] = automaticScreenshotTargets.toJson();
  return json;
}

QString KestrovaneSettings::normaliseDeviceName(const QString& name) { return name.simplified(); }

QString KestrovaneSettings::normaliseFolderName(const QString& name) { return name.trimmed(); }

// Normalises first, so "  my   laptop " is judged as "my laptop" (9 characters).
std::optional<QString> KestrovaneSettings::validateDeviceName(const QString& name) {
  const QString normalised = normaliseDeviceName(name);
  if (normalised.isEmpty()) {
    return QStringLiteral("Enter a device name.");
  }
  // The length is counted in UTF-16 code units, so a character outside the BMP counts as two.
  if (normalised.size() > 60) {
    return QStringLiteral("Use 60 characters or fewer.");
  }
  if (hasControlCharacter(normalised)) {
    return QStringLiteral("Remove control characters from the name.");
  }
  return std::nullopt;
}

std::optional<QString> KestrovaneSettings::validateFolderName(const QString& name) {
  const QString trimmed = normaliseFolderName(name);
  if (trimmed.isEmpty()) {
    return QStringLiteral("Enter a folder name.");
  }
  if (trimmed.size() > 48) {
    return QStringLiteral("Use 48 characters or fewer.");
  }
  // Only "." and ".." are rejected as whole names here; "..." is caught later by the dot-ending
  // rule.
  if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
      trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')) ||
      trimmed.contains(QLatin1Char(':'))) {
    return QStringLiteral("Use a single folder name without /, \\ or :.");
  }
  // The host replaces direction controls in the names it keeps, as it does
  // control characters.
  if (hasControlCharacter(trimmed) || std::any_of(trimmed.begin(), trimmed.end(), formatters::isDirectionControl)) {
    return QStringLiteral("Remove control characters from the folder name.");
  }
  if (hasHostRefusedCharacter(trimmed)) {
    return QStringLiteral("Use a folder name without <, >, \", |, ? or *.");
  }
  // Trailing blanks are already trimmed away, so the dot is the only part of the host's ending
  // rule left to check.
  if (trimmed.endsWith(QLatin1Char('.'))) {
    return QStringLiteral("Do not end the folder name with a dot.");
  }
  // Runs last, so a reserved name that also breaks another rule reports that other rule.
  if (isDeviceName(trimmed)) {
    return QStringLiteral("Use another folder name: this one is reserved by the system.");
  }
  return std::nullopt;
}
