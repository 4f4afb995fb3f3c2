/*
 * Clears only the minimised flag, keeping maximised or full-screen state, then shows and raises.
 */
#include "base/main_window.h"

#include <QWidget>

void RestoreAndRaise(QWidget* window) {
  if (window == nullptr) {
    return;
  }
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}
