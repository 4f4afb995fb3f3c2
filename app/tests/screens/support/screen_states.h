// The named states the screens program renders; each is set up on a fresh
// rig of each of its sizes.
#pragma once

#include <functional>
#include <vector>

#include <QSize>

#include "tests/screens/support/screen_rig.h"

namespace screen_testing {

inline const QSize wideWindow(1280, 720);
inline const QSize narrowWindow(390, 844);

struct ScreenState {
  const char* name;
  std::vector<QSize> sizes;
  std::function<void(ScreenRig&)> setUp;
};

const std::vector<ScreenState>& screenStates();

}  // namespace screen_testing
