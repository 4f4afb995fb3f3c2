// The rows of the automatic screenshots panel: every trusted device and
// every nearby Android device that can send screenshots, once each, by name.
#pragma once

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controllers/record_list_model.h"
#include "models/nearby_peer.h"
#include "models/trusted_screenshot_device.h"
#include "screens/common/controller_view.h"

struct ScreenshotSourceRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString subtitle MEMBER subtitle)
  Q_PROPERTY(bool selected MEMBER selected)
  Q_PROPERTY(bool nearby MEMBER nearby)
  // The nearby device, to trust it; meaningful only when `nearby`.
  Q_PROPERTY(NearbyPeer peer MEMBER peer)

 public:
  QString id;
  QString title;
  QString subtitle;
  bool selected = false;
  bool nearby = false;
  NearbyPeer peer;

  bool operator==(const ScreenshotSourceRow&) const = default;
};

namespace settings_screen {

// A nearby device that may be chosen: Android, protocol 6 or later, and
// announcing automatic screenshots.
bool isEligibleScreenshotSource(const NearbyPeer& peer);
QList<ScreenshotSourceRow> screenshotSourceRows(const QList<NearbyPeer>& peers,
                                                const TrustedScreenshotDeviceMap& trusted);

}  // namespace settings_screen

class ScreenshotSources : public ControllerView {
  Q_OBJECT
  QML_ELEMENT
  // Rows named "key" and "record" (a ScreenshotSourceRow).
  Q_PROPERTY(KeyedListModel* rows READ rows CONSTANT)

 public:
  explicit ScreenshotSources(QObject* parent = nullptr);

  KeyedListModel* rows() const { return _rows; }

 protected:
  void refresh() override;

 private:
  RecordListModel<ScreenshotSourceRow>* _rows;
};
