// What the root view must show, checked both in process and through the
// library the engine loads.
#pragma once

class QQuickWindow;

namespace test_support {

// The root view fills the window and starts with the splash on a light
// background.
void expectRootView(QQuickWindow& window);

}  // namespace test_support
