/*
 * Writes text to the desktop clipboard through Qt's QClipboard and maps each way this can fail to
 * a Clipboard::Result.
 */
#include "os/clipboard.h"

#include <new>

#include <QClipboard>
#include <QGuiApplication>

#include "base/host_log.h"

namespace os {
namespace {

class QtClipboard : public Clipboard {
 public:
  Result WriteText(const QString& text) override {
    // A plain QCoreApplication, or no application at all, has no clipboard; qobject_cast yields
    // null in both cases.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
      return Result::openFailed;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
      return Result::openFailed;
    }
    try {
      clipboard->setText(text, QClipboard::Clipboard);
    } catch (const std::bad_alloc& error) {
      LogPassedOver("writing the clipboard", error);
      return Result::allocationFailed;
    }
    // Setting never reports failure; reading back tells whether we own it now.
    return clipboard->text(QClipboard::Clipboard) == text ? Result::written : Result::copyFailed;
  }
};

}  // namespace

// Each call returns a new wrapper, and all of them reach the same Qt clipboard.
std::shared_ptr<Clipboard> SystemClipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace os
