// The user's settings (the content of settings.json) and the rules for the
// two names a user types: the device name and the receive folder name.
#pragma once

#include <optional>

#include <QMetaType>
#include <QString>

#include "models/json_fwd.h"
#include "models/trusted_screenshot_device.h"

// The values KestrovaneSettings::copyWith replaces; what is not given is kept.
struct KestrovaneSettingsChanges {
  std::optional<QString> deviceName;
  std::optional<QString> receiveFolderName;
  std::optional<bool> visible;
  std::optional<bool> autoAcceptTransfers;
  std::optional<bool> launchAtStartup;
  std::optional<TrustedScreenshotDeviceMap> automaticScreenshotSources;
};

struct KestrovaneSettings {
  Q_GADGET
  Q_PROPERTY(QString deviceName MEMBER deviceName)
  Q_PROPERTY(QString receiveFolderName MEMBER receiveFolderName)
  Q_PROPERTY(bool visible MEMBER visible)
  Q_PROPERTY(bool autoAcceptTransfers MEMBER autoAcceptTransfers)
  Q_PROPERTY(bool launchAtStartup MEMBER launchAtStartup)
  Q_PROPERTY(bool automaticScreenshotSharingEnabled MEMBER automaticScreenshotSharingEnabled)

 public:
  static inline const QString defaultReceiveFolderName = QStringLiteral("Kestrovane");

  QString deviceName;
  QString receiveFolderName = defaultReceiveFolderName;
  bool visible = true;
  bool autoAcceptTransfers = false;
  bool launchAtStartup = false;
  bool automaticScreenshotSharingEnabled = false;
  // Devices this device accepts automatic screenshots from.
  TrustedScreenshotDeviceMap automaticScreenshotSources;
  TrustedScreenshotDeviceMap automaticScreenshotTargets;

  // automaticScreenshotSharingEnabled and automaticScreenshotTargets are always kept.
  KestrovaneSettings copyWith(const KestrovaneSettingsChanges& changes) const;

  // Reads a decoded settings object; names that fail their rules give the
  // fallback device name (as given) and the default folder name. A value of
  // the wrong type for a name or a switch fails with a FormatError.
  static KestrovaneSettings fromJson(const Json& json, const QString& fallbackDeviceName);
  Json toJson() const;

  // Trimmed, every run of whitespace made one space.
  static QString normaliseDeviceName(const QString& name);
  // Trimmed.
  static QString normaliseFolderName(const QString& name);
  // The first rule the normalised name breaks, as the message to show; none when it is fine.
  static std::optional<QString> validateDeviceName(const QString& name);
  static std::optional<QString> validateFolderName(const QString& name);

  bool operator==(const KestrovaneSettings&) const = default;
};
