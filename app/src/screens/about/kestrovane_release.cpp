/*
 * Holds the release history built into the program as a static list, newest first, and hands it to
 * QML as a list of maps. kestrovaneReleases builds the list on its first call and returns a
 * reference to it. The singleton's releases property copies each entry into a QVariantMap with the
 * same fields plus the composed version label. Some entries share a version number and differ only
 * in build, so the build is what tells them apart.
 */
#include "screens/about/kestrovane_release.h"

#include <QVariantMap>

// The two parts are joined with fixed text: version "1.1.4" and build "8" give "Version 1.1.4 ·
// Build 8".
QString KestrovaneRelease::versionLabel() const {
  return QStringLiteral("Version ") + version + QStringLiteral(" · Build ") + build;
}

// A function-local static is built once, on the first call, with thread-safe start-up, and lives
// until the program exits. That keeps the returned reference valid for every caller.
const QList<KestrovaneRelease>& kestrovaneReleases() {
  // Each entry gives version, build, shown date and notes, in the order of KestrovaneRelease's
  // members. Keep the newest entry first, because both readers pass the entries on in this order.
  static const QList<KestrovaneRelease> releases = {
      {"1.1.4", "8", "12 September 2026",
       {"Internal build and release improvements. There are no functional changes in this update."}},
      {"1.1.3", "7", "9 September 2026",
       {"Fixed the Android status bar so its time and icons remain readable against Kestrovane’s light background."}},
      {"1.1.2", "6", "8 September 2026",
       {"Fixed Android 14 and newer photo permission handling so automatic screenshots require persistent access to "
        "all photos.",
        "Improved native screenshot detection across Android MediaStore callback variants.",
        "Added retries for screenshots that Android publishes before their file data is complete."}},
      {"1.1.1", "5", "8 September 2026",
       {"Fixed automatic screenshot monitoring after Kestrovane is sent to the background or dismissed on Android.",
        "Kept the Android screenshot observer, encrypted transfer bridge, and nearby-device sender available with the "
        "background status notification."}},
      {"1.1.0", "4", "8 September 2026",
       {"Added automatic Android screenshot sharing to selected macOS and Windows devices.",
        "Added trusted-device controls and silent receipt into Downloads / Kestrovane / Screenshots.",
        "Added native macOS and Windows share-sheet integration while preserving the existing sharing methods.",
        "Improved persistent device identity checks for encrypted transfers between approved devices."}},
      {"1.0.0", "3", "30 August 2026",
       {"Added Android camera capture with portrait and landscape layouts, photo review, retake, and colour or "
        "black-and-white modes.",
        "Added simultaneous sending to multiple selected nearby devices.",
        "Improved transfer activity and received-item summaries across screen sizes.",
        "Kept encrypted peer-to-peer sharing, browser receiving, file, folder, and clipboard transfers available "
        "across supported platforms."}},
      {"1.0.0", "2", "29 August 2026",
       {"Added Windows support alongside macOS and Android, including a native installer and system-tray "
        "integration.",
        "Expanded sharing to folders and clipboard text, with native file selection, drag-and-drop, and platform "
        "share actions.",
        "Added resumable transfers, SHA-256 integrity checks, persistent outgoing queues, and retry controls.",
        "Added browser receiving, configurable download folders, transfer history, and previews for received images "
        "and PDFs."}},
      {"1.0.0", "1", "29 August 2026",
       {"Released the first public version of Kestrovane for macOS and Android.",
        "Added automatic discovery of nearby devices connected to the same local network.",
        "Added direct encrypted file transfers with recipient approval and matching one-time verification codes.",
        "Added transfer progress, activity history, and received files saved to Downloads / Kestrovane."}},
  };
  return releases;
}

// A fresh list is built on each call. The property is CONSTANT with no change signal, which holds
// because the source list never changes.
QVariantList KestrovaneReleases::releases() const {
  QVariantList list;
  for (const KestrovaneRelease& release : kestrovaneReleases()) {
    // The keys repeat the member names. versionLabel is composed here so that QML does not have to
    // build it.
    list.append(QVariantMap{{QStringLiteral("version"), release.version},
                            {QStringLiteral("build"), release.build},
                            {QStringLiteral("date"), release.date},
                            {QStringLiteral("notes"), release.notes},
                            {QStringLiteral("versionLabel"), release.versionLabel()}});
  }
  return list;
}
