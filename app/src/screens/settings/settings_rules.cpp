/*
 * Passes the Settings dialogs' name checks straight to the settings model's static rules. Each
 * validator returns the model's message, or an empty QString when the model returns none.
 */
#include "screens/settings/settings_rules.h"

#include "models/kestrovane_settings.h"

QString SettingsRules::validateDeviceName(const QString& name) const {
  return KestrovaneSettings::validateDeviceName(name).value_or(QString());
}

QString SettingsRules::normaliseDeviceName(const QString& name) const {
  return KestrovaneSettings::normaliseDeviceName(name);
}

QString SettingsRules::validateFolderName(const QString& name) const {
  return KestrovaneSettings::validateFolderName(name).value_or(QString());
}

QString SettingsRules::normaliseFolderName(const QString& name) const {
  return KestrovaneSettings::normaliseFolderName(name);
}
