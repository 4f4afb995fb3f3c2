#include "startup/share_activation.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <QDir>
#include <QtDebug>

#include "base/host_log.h"
#include "base/text_conversion.h"

SharedContent ReadShareActivation(const std::vector<std::string>& arguments) {
  SharedContent content;
  const auto option = std::find(arguments.begin(), arguments.end(), kShareTargetOption);
  // Nothing after the option: a start from the application menu, not a share.
  if (option == arguments.end() || option + 1 == arguments.end()) {
    return content;
  }
  const QDir current = QDir::current();
  for (auto it = option + 1; it != arguments.end(); ++it) {
    const QString path = Utf8ToWide(*it);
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

SharedContent ReadShareActivationOnWorker(const std::vector<std::string>& arguments) {
  SharedContent content;
  try {
    std::thread worker([&] { content = ReadShareActivation(arguments); });
    worker.join();
  } catch (const std::system_error& error) {
    // No thread to be had: nothing here needs one, so read it right here.
    LogPassedOver("reading the share activation on a worker thread", error);
    content = ReadShareActivation(arguments);
  }
  return content;
}
