// Writing text to the system clipboard.
#pragma once

#include <memory>

#include <QString>

namespace os {

class Clipboard {
 public:
  enum class Result { written, openFailed, allocationFailed, copyFailed };
  virtual ~Clipboard() = default;
  virtual Result WriteText(const QString& text) = 0;
};

// The desktop clipboard through Qt; needs a QGuiApplication.
std::shared_ptr<Clipboard> SystemClipboard();

}  // namespace os
