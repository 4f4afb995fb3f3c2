// The application's side of the host's photo-processing channel.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include "embedding/messenger.h"

namespace photo_processing {

// Asks the host to rewrite the photo at `path` in `mode` and waits for its
// answer. Fails with PlatformError when the host answers with an error, and
// with NotImplementedError when nothing serves the channel.
QCoro::Task<void> applyPhotoMode(embedding::BinaryMessenger& messenger, QString path, QString mode);

}  // namespace photo_processing
