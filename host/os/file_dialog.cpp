/*
 * Shows a QFileDialog without blocking and reports the chosen local paths through a callback once
 * the dialog closes.
 */
#include "os/file_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace os {
namespace {

class QtFileDialog : public FileDialog {
 public:
  void Choose(QWidget* owner, bool folder, const QString& title,
              std::function<void(QStringList)> done) override {
    auto* dialog = new QFileDialog(owner, title);
    // The dialog owns itself: it deletes itself on close, and the finished connection, tied to the
    // dialog, goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (folder) {
      dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    dialog->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Shown without a nested event loop: channel requests go on meanwhile.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
      QStringList paths;
      if (result == QDialog::Accepted) {
        for (const QUrl& url : dialog->selectedUrls()) {
          // URLs that are not local files are dropped, so an accepted dialog can still hand over
          // an empty list.
          if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
          }
        }
      }
      done(paths);
    });
    dialog->open();
  }
};

}  // namespace

std::shared_ptr<FileDialog> SystemFileDialog() { return std::make_shared<QtFileDialog>(); }

}  // namespace os
