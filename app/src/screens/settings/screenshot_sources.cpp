/*
 * Builds the screenshot-source rows from the trusted devices and the nearby peers, then syncs them
 * into a keyed list model on every controller refresh.
 */
#include "screens/settings/screenshot_sources.h"

#include <algorithm>
#include <map>

#include "controllers/kestrovane_controller.h"

namespace settings_screen {

// All three conditions must hold: Android, transfer version at least 6, and the
// automaticScreenshots capability.
bool isEligibleScreenshotSource(const NearbyPeer& peer) {
  return peer.platform == QLatin1String("android") && peer.transferVersion >= 6 &&
         peer.capabilities.contains(QStringLiteral("automaticScreenshots"));
}

QList<ScreenshotSourceRow> screenshotSourceRows(const QList<NearbyPeer>& peers,
                                                const TrustedScreenshotDeviceMap& trusted) {
  // This map points into `peers`, so it is valid only during this call. The first eligible peer
  // with a given id wins, and later duplicates are ignored.
  std::map<QString, const NearbyPeer*> eligible;
  // Trusted ids come first in their own order, followed by new nearby ids, so each id yields
  // exactly one row.
  QStringList ids = trusted.ids();
  for (const NearbyPeer& peer : peers) {
    if (isEligibleScreenshotSource(peer) && !eligible.count(peer.id)) {
      eligible[peer.id] = &peer;
      if (!ids.contains(peer.id)) ids.append(peer.id);
    }
  }
  QList<ScreenshotSourceRow> rows;
  for (const QString& id : ids) {
    const auto found = eligible.find(id);
    const NearbyPeer* peer = found == eligible.end() ? nullptr : found->second;
    const TrustedScreenshotDevice* device = trusted.find(id);
    const bool keyMatch = peer && device && peer->publicKey == device->publicKey;
    ScreenshotSourceRow row;
    row.id = id;
    row.nearby = peer != nullptr;
    // A trusted device counts as selected when offline, or when nearby with the same public key.
    // For example, trusted A seen nearby with another key shows as not selected with "Identity
    // changed · Select again".
    row.selected = device && (peer ? keyMatch : true);
    row.title = peer ? peer->shownName() : device ? device->shownName() : QStringLiteral("Android device");
    row.subtitle = !peer     ? QStringLiteral("Selected · Offline")
                   : !device ? QStringLiteral("Nearby Android device")
                   : keyMatch ? QStringLiteral("Selected · Ready")
                              : QStringLiteral("Identity changed · Select again");
    if (peer) row.peer = *peer;
    rows.append(row);
  }
  // By display name in lower case; the sort is stable, so equal names keep
  // the order above.
  const auto displayName = [&](const ScreenshotSourceRow& row) {
    const auto found = eligible.find(row.id);
    if (found != eligible.end()) return found->second->shownName().toLower();
    const TrustedScreenshotDevice* device = trusted.find(row.id);
    // Rows without any name sort first.
    return device ? device->shownName().toLower() : QString();
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const ScreenshotSourceRow& a, const ScreenshotSourceRow& b) { return displayName(a) < displayName(b); });
  return rows;
}

}  // namespace settings_screen

ScreenshotSources::ScreenshotSources(QObject* parent)
    : ControllerView(parent),
      _rows(new RecordListModel<ScreenshotSourceRow>([](const ScreenshotSourceRow& row) { return row.id; }, this)) {}

void ScreenshotSources::refresh() {
  KestrovaneController* source = controller();
  // Without a controller the list is emptied.
  _rows->sync(source ? settings_screen::screenshotSourceRows(source->peers(), source->automaticScreenshotSources())
                     : QList<ScreenshotSourceRow>());
}
