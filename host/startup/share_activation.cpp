#include "startup/share_activation.h"

#include <system_error>
#include <thread>

#include <QDir>
#include <QtDebug>

#include "base/host_log.h"
#include "base/text_conversion.h"

SharedContent ReadShareActivation(const CommandLineOptions& options) {
  SharedContent content;
  // Nothing after the option: a start from the application menu, not a share.
  if (options.sharedPaths.empty()) {
    return content;
  }
  const QDir current = QDir::current();
  for (const QByteArray& argument : options.sharedPaths) {
    const QString path = Utf8ToWide(argument.constData(), static_cast<std::size_t>(argument.size()));
    if (!path.isEmpty()) {
      // The running instance may have another working folder.
      content.files.append(current.absoluteFilePath(path));
    }
  }
  if (content.empty()) {
    qWarning().noquote() << kShareReadError;
  }
  return content;
}

SharedContent ReadShareActivationOnWorker(const CommandLineOptions& options) {
  SharedContent content;
  try {
    std::thread worker([&] { content = ReadShareActivation(options); });
    worker.join();
  } catch (const std::system_error& error) {
    // No thread to be had: nothing here needs one, so read it right here.
    LogPassedOver("reading the share activation on a worker thread", error);
    content = ReadShareActivation(options);
  }
  return content;
}
