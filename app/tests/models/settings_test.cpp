#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/kestrovane_settings.h"
#include "receive/file_names.h"
#include "shared/errors.h"

namespace {

const QString fallback = QStringLiteral("  Fallback  PC ");

KestrovaneSettings read(const char* json) {
  return KestrovaneSettings::fromJson(Json::parse(json), fallback);
}

TEST(SettingsNames, NormaliseAndValidateDeviceNames) {
  EXPECT_EQ(KestrovaneSettings::normaliseDeviceName(QStringLiteral(" Work \t  Laptop\n")),
            QStringLiteral("Work Laptop"));
  const struct {
    QString name;
    std::optional<QString> message;
  } cases[] = {
      {QStringLiteral("Desk"), std::nullopt},
      {QString(60, QLatin1Char('x')), std::nullopt},
      {QStringLiteral("  ") + QString(60, QLatin1Char('x')) + QStringLiteral("  "), std::nullopt},
      {QString(61, QLatin1Char('x')), QStringLiteral("Use 60 characters or fewer.")},
      {QStringLiteral(" \n  "), QStringLiteral("Enter a device name.")},
      {QString(), QStringLiteral("Enter a device name.")},
      {QStringLiteral("Desk\x01"), QStringLiteral("Remove control characters from the name.")},
      // Length is checked before control characters.
      {QString(61, QChar(0x02)), QStringLiteral("Use 60 characters or fewer.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrovaneSettings::validateDeviceName(c.name), c.message) << c.name.toStdString();
  }
}

TEST(SettingsNames, NormaliseAndValidateFolderNames) {
  EXPECT_EQ(KestrovaneSettings::normaliseFolderName(QStringLiteral("  My  Inbox ")), QStringLiteral("My  Inbox"));
  const QString single = QStringLiteral("Use a single folder name without /, \\ or :.");
  const struct {
    QString name;
    std::optional<QString> message;
  } cases[] = {
      {QStringLiteral("Kestrovane"), std::nullopt},
      {QString(48, QLatin1Char('f')), std::nullopt},
      {QString(49, QLatin1Char('f')), QStringLiteral("Use 48 characters or fewer.")},
      {QStringLiteral("   "), QStringLiteral("Enter a folder name.")},
      {QStringLiteral(" .. "), single},
      {QStringLiteral("."), single},
      {QStringLiteral("a/b"), single},
      {QStringLiteral("a\\b"), single},
      {QStringLiteral("C:"), single},
      {QStringLiteral("in\nbox"), QStringLiteral("Remove control characters from the folder name.")},
      {QStringLiteral("Inbox\u202etxt"), QStringLiteral("Remove control characters from the folder name.")},
      // The host's rule for the names it keeps.
      {QStringLiteral("Photos?"), QStringLiteral("Use a folder name without <, >, \", |, ? or *.")},
      {QStringLiteral("a|b"), QStringLiteral("Use a folder name without <, >, \", |, ? or *.")},
      {QStringLiteral("..."), QStringLiteral("Do not end the folder name with a dot.")},
      {QStringLiteral("Inbox. "), QStringLiteral("Do not end the folder name with a dot.")},
      {QStringLiteral("CON"), QStringLiteral("Use another folder name: this one is reserved by the system.")},
      {QStringLiteral("lpt9.log"), QStringLiteral("Use another folder name: this one is reserved by the system.")},
      {QStringLiteral("CON.tar.gz"), std::nullopt},
      {QStringLiteral("COM10"), std::nullopt},
      {QStringLiteral(".hidden"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrovaneSettings::validateFolderName(c.name), c.message) << c.name.toStdString();
  }
}

TEST(SettingsJson, EmptyObjectGivesDefaults) {
  const KestrovaneSettings settings = read("{}");
  EXPECT_EQ(settings.deviceName, QStringLiteral("Fallback PC"));  // the fallback, normalised
  EXPECT_EQ(settings.receiveFolderName, QStringLiteral("Kestrovane"));
  EXPECT_TRUE(settings.visible);
  EXPECT_FALSE(settings.autoAcceptTransfers);
  EXPECT_FALSE(settings.launchAtStartup);
  EXPECT_FALSE(settings.automaticScreenshotSharingEnabled);
  EXPECT_TRUE(settings.automaticScreenshotSources.isEmpty());
  EXPECT_EQ(read(R"({"deviceName":null,"receiveFolderName":null,"visible":null})"), settings);
}

TEST(SettingsJson, StoredNamesAreTidiedOrReplaced) {
  const struct {
    std::string deviceName;
    QString expected;
  } devices[] = {
      {"\"  Work\\t  Laptop \"", QStringLiteral("Work Laptop")},
      {"\"" + std::string(60, 'n') + "\"", QString(60, QLatin1Char('n'))},
      {"\"" + std::string(61, 'n') + "\"", fallback},  // the fallback exactly as given
      {"\"\\u0001bad\"", fallback},
  };
  for (const auto& c : devices) {
    const std::string json = R"({"deviceName":)" + c.deviceName + "}";
    EXPECT_EQ(read(json.c_str()).deviceName, c.expected) << json;
  }
  const struct {
    std::string folder;
    QString expected;
  } folders[] = {
      {"\" Inbox \"", QStringLiteral("Inbox")},
      {"\"two/words\"", QStringLiteral("Kestrovane")},
      {"\"" + std::string(48, 'f') + "\"", QString(48, QLatin1Char('f'))},
      {"\"" + std::string(49, 'f') + "\"", QStringLiteral("Kestrovane")},
      {"\"Inbox.\"", QStringLiteral("Kestrovane")},
      {"\"aux\"", QStringLiteral("Kestrovane")},
  };
  for (const auto& c : folders) {
    const std::string json = R"({"receiveFolderName":)" + c.folder + "}";
    EXPECT_EQ(read(json.c_str()).receiveFolderName, c.expected) << json;
  }
}

// The host keeps a receive folder name only when its safe-name rule leaves
// it as it is; the settings accept exactly those names (up to their own
// length limit), so no stored or typed name can stop the host's receiving.
TEST(SettingsNames, FolderNamesAreExactlyThoseTheHostKeeps) {
  QStringList names{QStringLiteral("Kestrovane"), QStringLiteral("CON"),     QStringLiteral("con.txt"),
                    QStringLiteral("CON.tar.gz"), QStringLiteral("COM0"),    QStringLiteral("COM1"),
                    QStringLiteral("LPT9"),       QStringLiteral("COM10"),   QStringLiteral("console"),
                    QStringLiteral("Nul.x.y"),    QStringLiteral("AUX."),    QStringLiteral("a. ."),
                    QStringLiteral(".profile"),   QStringLiteral("x.."),     QStringLiteral("\u0131nbox"),
                    QStringLiteral("c\u00f3n"),  QStringLiteral("\u00a0dl\u00a0"), QStringLiteral("\\\\?\\x")};
  for (char16_t c = 0; c < 0x80; ++c) {
    const QString one(QChar{c});
    names << one << QStringLiteral("a") + one + QStringLiteral("b") << QStringLiteral("ab") + one
          << one + QStringLiteral("ab");
  }
  for (const QString& name : names) {
    const QString folder = KestrovaneSettings::normaliseFolderName(name);
    const bool hostKeeps = !folder.isEmpty() && receive::SanitizeFileName(folder) == folder;
    EXPECT_EQ(!KestrovaneSettings::validateFolderName(name).has_value(), hostKeeps)
        << name.toStdString() << " (" << name.size() << " characters)";
  }
}

TEST(SettingsJson, MistypedValuesFail) {
  for (const char* json : {R"({"visible":"no"})", R"({"deviceName":5})", R"({"receiveFolderName":[]})",
                           R"({"autoAcceptTransfers":1})", R"({"launchAtStartup":"true"})",
                           R"({"automaticScreenshotSharingEnabled":{}})", "[]"}) {
    EXPECT_THROW(read(json), FormatError) << json;
  }
}

TEST(SettingsJson, TrustedDevicesKeepOnlySoundEntriesInStoredOrder) {
  const KestrovaneSettings settings = read(R"({
    "automaticScreenshotSources": {
      "b": {"id":"b","name":"Phone B","publicKey":[4,"x",7]},
      "a": {"id":"a","name":"Phone A","publicKey":[1]},
      "wrong-key": {"id":"c","name":"Phone C","publicKey":[1]},
      "d": {"id":"d","name":"Phone D","publicKey":[]},
      "e": {"id":"e","name":"","publicKey":[1]},
      "f": {"id":"f","name":"Phone F","publicKey":"AQ=="},
      "g": {"id":"g","name":"Phone G","publicKey":[1, 256]},
      "h": 5
    },
    "automaticScreenshotTargets": ["not", "an", "object"]
  })");
  EXPECT_EQ(settings.automaticScreenshotSources.ids(), (QStringList{"b", "a"}));
  EXPECT_EQ(settings.automaticScreenshotSources.find(QStringLiteral("b"))->publicKey, QByteArray("\x04\x07", 2));
  EXPECT_TRUE(settings.automaticScreenshotTargets.isEmpty());
}

TEST(SettingsJson, WritesKeysInOrderAndReadsBack) {
  KestrovaneSettings settings;
  settings.deviceName = QStringLiteral("Desk");
  settings.visible = false;
  settings.automaticScreenshotSharingEnabled = true;
  settings.automaticScreenshotSources.set({QStringLiteral("p2"), QStringLiteral("Phone"), QByteArray("\x04\xff", 2)});
  settings.automaticScreenshotTargets.set({QStringLiteral("t1"), QStringLiteral("Tab"), QByteArray("\x01", 1)});
  const std::string expected =
      R"({"deviceName":"Desk","receiveFolderName":"Kestrovane","visible":false,"autoAcceptTransfers":false,)"
      R"("launchAtStartup":false,"automaticScreenshotSharingEnabled":true,)"
      R"("automaticScreenshotSources":{"p2":{"id":"p2","name":"Phone","publicKey":[4,255]}},)"
      R"("automaticScreenshotTargets":{"t1":{"id":"t1","name":"Tab","publicKey":[1]}}})";
  EXPECT_EQ(settings.toJson().dump(), expected);
  EXPECT_EQ(KestrovaneSettings::fromJson(settings.toJson(), fallback), settings);
}

TEST(SettingsValues, CopyWithKeepsSharingSwitchAndTargets) {
  KestrovaneSettings settings;
  settings.automaticScreenshotSharingEnabled = true;
  settings.automaticScreenshotTargets.set({QStringLiteral("t"), QStringLiteral("Tab"), QByteArray("\x01", 1)});
  TrustedScreenshotDeviceMap sources;
  sources.set({QStringLiteral("s"), QStringLiteral("Phone"), QByteArray("\x02", 1)});

  const KestrovaneSettings changed = settings.copyWith(
      {.deviceName = QStringLiteral("New"), .visible = false, .automaticScreenshotSources = sources});
  EXPECT_EQ(changed.deviceName, QStringLiteral("New"));
  EXPECT_FALSE(changed.visible);
  EXPECT_EQ(changed.receiveFolderName, settings.receiveFolderName);
  EXPECT_EQ(changed.automaticScreenshotSources, sources);
  EXPECT_TRUE(changed.automaticScreenshotSharingEnabled);
  EXPECT_EQ(changed.automaticScreenshotTargets, settings.automaticScreenshotTargets);
}

TEST(SettingsValues, TrustedDeviceMapReplacesInPlace) {
  TrustedScreenshotDeviceMap map;
  map.set({QStringLiteral("a"), QStringLiteral("A"), QByteArray("\x01", 1)});
  map.set({QStringLiteral("b"), QStringLiteral("B"), QByteArray("\x02", 1)});
  map.set({QStringLiteral("a"), QStringLiteral("A2"), QByteArray("\x03", 1)});
  EXPECT_EQ(map.ids(), (QStringList{"a", "b"}));
  EXPECT_EQ(map.find(QStringLiteral("a"))->name, QStringLiteral("A2"));
  EXPECT_TRUE(map.remove(QStringLiteral("a")));
  EXPECT_FALSE(map.remove(QStringLiteral("a")));
  EXPECT_EQ(map.ids(), QStringList{"b"});
}

}  // namespace
