// The lists that can grow to thousands of entries make rows only for what
// shows: a list twenty times as long costs hardly more objects than a short
// one, and its end is reached by moving the page there.
#include <atomic>
#include <cstdio>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "tests/screens/support/scenes.h"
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

// The item lies inside the window onto the page, whole.
::testing::AssertionResult inView(QQuickItem* page, QQuickItem* item) {
  if (!item || !ScreenRig::showing(item)) return ::testing::AssertionFailure() << "it does not show";
  const QRectF area = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
  if (area.top() >= 0 && area.bottom() <= page->height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "it lies at " << area.top() << " to " << area.bottom() << " of a page "
                                       << page->height() << " high";
}

// The last entry of the list, with the page moved to its end, shows and
// ends inside the page.
void expectLastEntryShows(LongList list, int rows) {
  ScreenRig rig(screen_testing::narrowWindow);
  screen_testing::longList(list, rows, Scrolled::end)(rig);
  QQuickItem* last = rig.findText(screen_testing::longListEntry(list, rows - 1));
  ASSERT_NE(last, nullptr);
  QQuickItem* page = screen_testing::longListPage(rig, list);
  const qreal bottom = last->mapToItem(page, QPointF(0, last->height())).y();
  EXPECT_TRUE(inView(page, last)) << "the last entry ends at " << bottom;
}

TEST(LongLists, ShowTheirLastEntryAtTheEndOfThePage) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    expectLastEntryShows(c.list, c.rows);
  }
}

// Once the page has gone through a list, the list is as long wherever the
// page stands: it does not guess its length afresh from the rows it holds at
// the moment, which moved the page and its scroll bar's handle as rows of
// other heights came and went (here by a hundred pixels and more, far down
// a list of thousands by thousands). A row just made beside the window may
// still take another line once it shows.
TEST(LongLists, StayAsLongWhereverThePageStands) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    // Narrow, where long names take two lines.
    ScreenRig rig(screen_testing::narrowWindow);
    screen_testing::longList(c.list, c.rows, Scrolled::top)(rig);
    QQuickItem* page = screen_testing::longListPage(rig, c.list);
    ASSERT_NE(page, nullptr);
    const auto end = [page] {
      return page->property("originY").toReal() + page->property("contentHeight").toReal() - page->height();
    };
    const auto moveTo = [&](qreal y) {
      page->setProperty("contentY", std::min(y, end()));
      rig.settle();
    };
    // Down through it a page at a time.
    for (qreal y = 0; y < end(); y += page->height()) moveTo(y);
    moveTo(end());
    const qreal length = page->property("contentHeight").toReal();
    for (const qreal at : {0.0, 0.5, 0.25, 1.0, 0.75}) {
      moveTo(at * end());
      EXPECT_NEAR(page->property("contentHeight").toReal(), length, 40) << "with the page " << at << " of the way down";
    }
  }
}

// Sent from the end of a long selection, the selection goes and the page is
// left short: it shows the transfer's card and its code, not the place far
// below where the rows ended.
TEST(LongLists, ASendFromTheEndOfALongSelectionShowsItsCard) {
  ScreenRig rig;
  screen_testing::longList(LongList::selection, 120, Scrolled::end)(rig);
  screen_testing::Device& waiting = screen_testing::receiver(rig, QStringLiteral("Receiver"), false);
  screen_testing::announce(rig, waiting.peer, QStringLiteral("receiver"), QStringLiteral("Receiver"));
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 4; }));
  screen_testing::toggleRecipient(rig, QStringLiteral("office"));
  screen_testing::toggleRecipient(rig, QStringLiteral("receiver"));
  // The page as long as all its rows, at its end again.
  screen_testing::scrollLongListToEnd(rig, LongList::selection);
  QQuickItem* page = screen_testing::longListPage(rig, LongList::selection);
  ASSERT_TRUE(inView(page, rig.find(QStringLiteral("qa-send-button"))));

  rig.click(QStringLiteral("qa-send-button"));
  ASSERT_TRUE(rig.waitFor([&] { return waiting.peer.offers.size() == 1; }));
  ASSERT_EQ(rig.controller().activeTransfers().size(), 1);
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing(QStringLiteral("active-transfer-verification-code")); }));
  rig.settle();
  const QString card = QStringLiteral("active-transfer-") + rig.controller().activeTransfers().first().id;
  EXPECT_TRUE(inView(page, rig.find(card)));
  EXPECT_TRUE(inView(page, rig.find(QStringLiteral("active-transfer-verification-code"))));
}

}  // namespace
