// The named states the screens program renders; each is set up on a fresh
// rig of each of its sizes.
#pragma once

#include <functional>
#include <vector>

#include <QSize>
#include <QString>

#include "tests/screens/support/screen_rig.h"

namespace screen_testing {

inline const QSize wideWindow(1280, 720);
inline const QSize narrowWindow(390, 844);

struct ScreenState {
  const char* name;
  std::vector<QSize> sizes;
  std::function<void(ScreenRig&)> setUp;
  // Also walked with Tab: a picture at every stop.
  bool tabWalk = false;
};

const std::vector<ScreenState>& screenStates();

// Presses Tab from where the state left the focus until the focus comes back
// to the first control it reached, at most `limit` times; `atStop` is called
// at each stop (from 1) with the control that has the focus. The number of
// stops, or -1 when the focus did not go round within `limit`.
int walkTabStops(ScreenRig& rig, const std::function<void(int stop, QQuickItem* focused)>& atStop, int limit = 80);

// The lists of entries that can grow long: the send selection, an offer in
// the approval overlay, a received transfer's preview, the history and the
// received items, each on its screen with `rows` entries and scrolled to its
// top, to its middle or to its end.
enum class LongList { selection, offer, preview, history, items };
enum class Scrolled { top, middle, end };
std::function<void(ScreenRig&)> longList(LongList list, int rows, Scrolled scrolled);
// The name entry `i` (from 0) of such a list shows.
QString longListEntry(LongList list, int i);
// The page that scrolls the list, and that page moved to its end.
QQuickItem* longListPage(ScreenRig& rig, LongList list);
void scrollLongListToEnd(ScreenRig& rig, LongList list);

}  // namespace screen_testing
