// The lists that can grow to thousands of entries make rows only for what
// shows: a list twenty times as long costs hardly more objects than a short
// one, and its end is reached by moving the page there.
#include <atomic>
#include <cstdio>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"

// Qt's hook for tools that follow objects: a function it calls as each
// object is made.
namespace QHooks {
enum HookIndex { AddQObject = 3 };
using AddQObjectCallback = void (*)(QObject*);
}  // namespace QHooks
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

using screen_testing::LongList;
using screen_testing::ScreenRig;
using screen_testing::Scrolled;

std::atomic<long> made{0};
QHooks::AddQObjectCallback nextHook = nullptr;

void countMade(QObject* object) {
  made.fetch_add(1, std::memory_order_relaxed);
  if (nextHook) nextHook(object);
}

// How many objects setting up the list with `rows` entries made.
long objectsMadeFor(LongList list, int rows) {
  ScreenRig rig(screen_testing::wideWindow);
  nextHook = reinterpret_cast<QHooks::AddQObjectCallback>(qtHookData[QHooks::AddQObject]);
  qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&countMade);
  made = 0;
  screen_testing::longList(list, rows, Scrolled::top)(rig);
  qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(nextHook);
  return made.load();
}

struct ListCase {
  const char* name;
  LongList list;
  int rows;  // a long list of them
};

// Ten times what a window shows, which is plenty to tell rows made for
// every entry from rows made for what shows, and quick to set up (the
// history keeps its newest 100 records).
const ListCase kLists[] = {
    {"selection", LongList::selection, 120}, {"offer", LongList::offer, 120}, {"preview", LongList::preview, 120},
    {"history", LongList::history, 100},     {"items", LongList::items, 120},
};

TEST(LongLists, MakeRowsOnlyForWhatShows) {
  // A row is forty objects and more; what the set-up makes for an entry
  // (its file, the calls that send or record it) is under ten.
  constexpr int shortList = 16;
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    const long few = objectsMadeFor(c.list, shortList);
    const long many = objectsMadeFor(c.list, c.rows);
    std::printf("%s: %ld objects for %d entries, %ld for %d\n", c.name, few, shortList, many, c.rows);
    EXPECT_LT(many - few, 20 * (c.rows - shortList));
  }
}

// The last entry of the list, with the page moved to its end, shows and
// ends inside the page.
void expectLastEntryShows(LongList list, int rows) {
  ScreenRig rig(screen_testing::narrowWindow);
  screen_testing::longList(list, rows, Scrolled::end)(rig);
  QQuickItem* last = rig.findText(screen_testing::longListEntry(list, rows - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(ScreenRig::showing(last));
  QQuickItem* page = screen_testing::longListPage(rig, list);
  const qreal bottom = last->mapToItem(page, QPointF(0, last->height())).y();
  EXPECT_GT(bottom, 0);
  EXPECT_LE(bottom, page->height());
}

TEST(LongLists, ShowTheirLastEntryAtTheEndOfThePage) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    expectLastEntryShows(c.list, c.rows);
  }
}

}  // namespace
