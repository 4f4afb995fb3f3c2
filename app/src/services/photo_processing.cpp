/*
 * Sends one applyPhotoMode call on a method channel created for this call, with `path` and `mode`
 * as text under "path" and "mode", and turns the host's error or not-implemented answer into an
 * exception; the value of a successful answer is ignored.
 */
#include "services/photo_processing.h"

#include "embedding/method_channel.h"
#include "embedding/photo_processing_channel.h"
#include "shared/errors.h"

namespace photo_processing {

QCoro::Task<void> applyPhotoMode(embedding::BinaryMessenger& messenger, QString path, QString mode) {
  embedding::MethodChannel channel(messenger, photo_processing_channel::kName);
  embedding::ValueMap arguments{{"path", embedding::Value(path.toStdString())},
                                {"mode", embedding::Value(mode.toStdString())}};
  const embedding::MethodResponse response =
      co_await channel.call(photo_processing_channel::kApplyPhotoMode, embedding::Value(std::move(arguments)));
  if (response.isError()) {
    throw PlatformError(QString::fromStdString(response.errorCode), QString::fromStdString(response.errorMessage));
  }
  // Reached only for an answer that is not an error.
  if (response.isNotImplemented()) {
    throw NotImplementedError(QString::fromLatin1(photo_processing_channel::kApplyPhotoMode));
  }
}

}  // namespace photo_processing
