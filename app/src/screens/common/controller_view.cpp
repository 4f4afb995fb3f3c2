/*
 * Tracks which controller a view reads and keeps one change connection to it, so every change
 * notification from it, and every new controller, ends in refresh().
 */
#include "screens/common/controller_view.h"

#include "controllers/kestrovane_controller.h"

QObject* ControllerView::controllerObject() const { return _controller.data(); }

KestrovaneController* ControllerView::controller() const {
  return static_cast<KestrovaneController*>(_controller.data());
}

void ControllerView::setController(QObject* controller) {
  auto* next = qobject_cast<KestrovaneController*>(controller);
  if (next == _controller) {
    return;
  }
  // Dropping the old connection first means a replaced controller can no longer trigger refresh on
  // this view.
  disconnect(_listener);
  _controller = next;
  if (next) {
    _listener = connect(next, &KestrovaneController::changed, this, [this] { refresh(); });
  }
  emit controllerChanged();
  refresh();
}
