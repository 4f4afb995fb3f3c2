// What the controller takes from its surroundings: the channel to the host,
// the assets, the clock, the timings of its own timers and of the services it
// makes, how a local file is measured and how much room a disk has. The
// defaults are the product's; tests shorten the timings and hand in fakes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <functional>

#include "models/timestamp.h"
#include "services/discovery/discovery_service.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/volume_space.h"

namespace embedding {
class BinaryMessenger;
}

struct ControllerTimings {
  // A change gives one desktop status update this long after it; the changes
  // that follow meanwhile join it.
  std::chrono::milliseconds desktopShellDebounce{80};
  // A running transfer's progress reaches the models, the listeners and the
  // background mode at most this often; any other change carries it at once.
  std::chrono::milliseconds progressInterval{50};
  // How long a sent-successfully card stays.
  std::chrono::milliseconds completedCardLifetime{10'000};
  // Discovery refreshes after coming to the foreground or a recovery request.
  std::chrono::milliseconds discoveryRefreshDelay{150};
  std::chrono::milliseconds discoveryFollowUpDelay{5'000};
};

struct ControllerEnvironment {
  // The application's end of the channel to the host; must outlive the controller.
  embedding::BinaryMessenger* messenger = nullptr;
  // The folder holding "images/kestrovane_logo.png".
  QString assetsPath;
  std::function<Timestamp()> now = Timestamp::now;
  ControllerTimings timings;
  DiscoveryTimings discoveryTimings;
  DiscoveryPlatform discoveryPlatform;
  transfer_protocol::TransferTimings transferTimings;
  // The size of a selected file; a failure when it cannot be read. Empty:
  // the bridge's measurement, off the event loop.
  std::function<QCoro::Task<qint64>(QString path)> measureFile;
  // The room on a folder's file system, for the transfer services. Empty:
  // the system's answer.
  std::function<std::optional<VolumeSpace>(const QString& folder)> volumeSpace;
};
