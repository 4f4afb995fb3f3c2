// The desktop's open dialog for choosing what to send.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class QWidget;

namespace os {

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Shows the dialog modal to `owner` and returns at once; `done` gets the
  // chosen paths in the dialog's order, empty on cancel. Files: several,
  // each existing; a folder: one existing folder.
  virtual void Choose(QWidget* owner, bool folder, const QString& title,
                      std::function<void(QStringList)> done) = 0;
};

// QFileDialog with the desktop's own dialog where the platform theme has one
// (the portal's file chooser where Qt uses the portal).
std::shared_ptr<FileDialog> SystemFileDialog();

}  // namespace os
