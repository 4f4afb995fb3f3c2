// What the host shows while the application runs in the background: whether
// background mode is on, its title and body, and the transfer figures.
#pragma once

#include <QList>
#include <QString>

#include "models/transfer_record.h"

struct IncomingOfferDetails;

namespace background_mode_rules {

struct BackgroundMode {
  bool enabled = false;
  QString title;
  QString body;
  bool transferInProgress = false;
  qint64 transferredBytes = 0;
  qint64 totalBytes = 0;

  bool operator==(const BackgroundMode&) const = default;
};

// `offer` is the offer waiting for the user, or null; `active` the active
// transfers in their order.
BackgroundMode backgroundMode(bool foreground, bool visible, const IncomingOfferDetails* offer,
                              const QList<TransferRecord>& active);

}  // namespace background_mode_rules
