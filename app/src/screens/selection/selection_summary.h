// What the send panel says about the whole selection, read again on every
// change notification: whether it holds only plain files (which names it
// "files" rather than "items"), and a count of the notifications, for
// texts that depend on the controller beyond their row.
#pragma once

#include <QtQml/qqmlregistration.h>

#include "screens/common/controller_view.h"

class SelectionSummary : public ControllerView {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool onlyFiles READ onlyFiles NOTIFY changed)
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  using ControllerView::ControllerView;

  bool onlyFiles() const { return _onlyFiles; }
  int revision() const { return _revision; }

 signals:
  void changed();

 protected:
  void refresh() override;

 private:
  bool _onlyFiles = true;
  int _revision = 0;
};
