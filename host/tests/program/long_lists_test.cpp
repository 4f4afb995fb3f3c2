// The long lists of the real program as a person moves through them, with
// the X server's own keys, wheel notches and drags (xdotool): a folder of
// 5,000 entries offered by a peer, received from it (its items in the
// received preview and in Files, next to a full history in Activity), and
// shared to the program as its send selection. End and Home reach either end
// at once, Page Down and Page Up move a page, the scroll bar is taken hold of
// and dragged, and wheel notches each move the page the same distance,
// however quickly they come and wherever the page stands. The pictures of
// each list's end, at both window sizes, go to test-output/program.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "models/transfer_record.h"
#include "services/transfer/transfer_protocol.h"
#include "tests/program/program_on_desktop.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace program_testing;
using netns_testing::Node;
using probe_testing::ProgramScreens;

constexpr int kEntries = 5'000;
constexpr QSize kWide(1280, 720);
constexpr QSize kCompact(390, 844);

void Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  xdotool.waitForFinished(60'000);
}

class LongListsOnDesktop : public ProgramOnDesktop {
 protected:
  void SetUp() override {
    ProgramOnDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    laptop = AddPeerHost(QStringLiteral("laptop"));
  }

  void TearDown() override {
    if (HasFailure() && program().hasScreens())
      program().screens().picture(PicturePath(QStringLiteral("long-lists-failed")));
    peer.reset();
    ProgramOnDesktop::TearDown();
  }

  ProgramScreens& screens() { return program().screens(); }

  // The folder itself and 4,999 files in 50 folders of it.
  QString MakeSurvey() {
    const QString folder = root() + QStringLiteral("/laptop/Survey");
    for (int i = 1; i < kEntries - 50; ++i) {
      test_support::makeFile(folder + QStringLiteral("/part-%1/reading-%2.txt")
                                          .arg(i % 50, 2, 10, QLatin1Char('0'))
                                          .arg(i, 4, 10, QLatin1Char('0')),
                             8);
    }
    return folder;
  }

  // Where the program's main window stands on the screen.
  QPoint WindowOrigin() {
    for (const ScreenWindow& window : VisibleWindows(QStringLiteral("Kestrovane"))) {
      if (window.geometry.width() > 320) return window.geometry.topLeft();
    }
    ADD_FAILURE() << "the main window is not on the screen";
    return {};
  }

  void MoveTo(QPointF inWindow) {
    const QPoint at = WindowOrigin() + inWindow.toPoint();
    Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  }

  void Key(const QString& key) { Xdotool({QStringLiteral("key"), key}); }

  // `count` notches of the wheel, `apartMs` apart; down towards the end.
  void Notches(int count, int apartMs, bool down = true) {
    Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
             QString::number(apartMs), down ? QStringLiteral("5") : QStringLiteral("4")});
  }

  // The page once it has stopped moving (a glide takes a moment).
  ProgramScreens::Page Still(const QString& key) {
    ProgramScreens::Page last = screens().page(key);
    int same = 0;
    for (int round = 0; round < 100 && same < 3; ++round) {
      QThread::msleep(60);
      const ProgramScreens::Page now = screens().page(key);
      same = std::abs(now.y - last.y) < 0.01 ? same + 1 : 0;
      last = now;
    }
    EXPECT_GE(same, 3) << "the page did not come to rest";
    return last;
  }

  // Where the page stands by what it shows: less how far it followed the
  // rows it shows when its lists moved them (rows made at last that are
  // taller or shorter than the list reckoned).
  static qreal Shown(const ProgramScreens::Page& page) { return page.y - page.followed; }

  // The item lies whole inside the window onto the page that holds `page`.
  ::testing::AssertionResult InView(const QString& page, const QString& key) {
    const QRectF shown = screens().page(page).area;
    const ProgramScreens::Item item = screens().item(key);
    if (!item.showing) return ::testing::AssertionFailure() << key.toStdString() << " does not show";
    if (item.area.top() >= shown.top() - 0.5 && item.area.bottom() <= shown.bottom() + 0.5) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << key.toStdString() << " lies at " << item.area.top() << " to "
                                         << item.area.bottom() << ", the page shows " << shown.top() << " to "
                                         << shown.bottom();
  }

  // The list's last row ends inside the window onto the page.
  ::testing::AssertionResult EndShows(const QString& list) {
    const QRectF shown = screens().page(list).area;
    const QRectF area = screens().item(list).area;
    if (area.bottom() > shown.top() && area.bottom() <= shown.bottom() + 0.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << list.toStdString() << " ends at " << area.bottom() << ", the page shows "
                                         << shown.top() << " to " << shown.bottom();
  }

  // A click on the page's left margin, as a person begins: the window takes
  // the keys.
  void ClickMargin(const QString& list) {
    const QRectF area = screens().page(list).area;
    MoveTo(QPointF(area.left() + 6, area.center().y()));
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
  }

  // Everything a person does to get through the list `list` (a key of the
  // list, inside its page), whose page ends with `last` (the list itself or
  // what follows it); `name` names the pictures of its end.
  void MoveThrough(const QString& list, const QString& last, const QString& name) {
    ASSERT_TRUE(screens().waitShowing(list, 60s));
    ProgramScreens::Page page = screens().page(list, 0);
    ASSERT_TRUE(page.answered);
    ASSERT_GT(page.end, 5'000) << "a long list";
    ClickMargin(list);

    {
      SCOPED_TRACE("End and Home");
      Key(QStringLiteral("End"));
      page = Still(list);
      EXPECT_NEAR(page.y, page.end, 0.5);
      if (last != list) EXPECT_TRUE(InView(list, last));
      EXPECT_TRUE(EndShows(list));
      Key(QStringLiteral("Home"));
      EXPECT_EQ(Still(list).y, 0);
    }
    {
      SCOPED_TRACE("Page Down and Page Up");
      const qreal top = Shown(Still(list));
      Key(QStringLiteral("Next"));
      EXPECT_NEAR(Shown(Still(list)) - top, page.height, 0.5);
      Key(QStringLiteral("Next"));
      EXPECT_NEAR(Shown(Still(list)) - top, 2 * page.height, 0.5);
      Key(QStringLiteral("Prior"));
      EXPECT_NEAR(Shown(Still(list)) - top, page.height, 0.5);
    }
    {
      SCOPED_TRACE("the wheel");
      MoveTo(page.area.center());
      // 20 notches at a person's pace and as quickly as a spun wheel gives
      // them, and 200 quick ones where the page is long enough, at the top,
      // in the middle and near the end (from the end as it is once the rows
      // there are made): each notch as far as any other.
      std::optional<qreal> notch;
      const auto moves = [&](qreal from, int count, int apartMs, bool down) {
        screens().page(list, from);
        const ProgramScreens::Page before = Still(list);
        Notches(count, apartMs, down);
        const ProgramScreens::Page after = Still(list);
        const qreal moved = Shown(after) - Shown(before);
        std::printf(
            "[ %s ] %d notches %s, %d ms apart, from %.0f (row %d) of %.0f: %.1f px (to %.0f, row %d, end %.0f, "
            "followed %.1f)\n",
            qPrintable(name), count, down ? "down" : "up", apartMs, before.y, before.row, before.end, moved, after.y,
            after.row, after.end, after.followed - before.followed);
        return moved;
      };
      struct Run {
        int count;
        int apartMs;
      };
      for (const char* where : {"top", "middle", "end"}) {
        for (const Run run : {Run{20, 120}, Run{20, 1}, Run{200, 1}}) {
          SCOPED_TRACE(QStringLiteral("%1 notches from the %2, %3 ms apart")
                           .arg(run.count)
                           .arg(where)
                           .arg(run.apartMs)
                           .toStdString());
          const qreal room = notch ? run.count * *notch + 1'000 : 3'000;
          if (room > page.end / 2) continue;
          qreal from = 0;
          if (where == std::string("middle")) from = page.end / 2;
          if (where == std::string("end")) {
            Key(QStringLiteral("End"));
            from = Still(list).end - room;
          }
          const qreal moved = moves(from, run.count, run.apartMs, true);
          EXPECT_GT(moved, 0) << "the wheel moved the page";
          if (!notch) notch = moved / run.count;
          EXPECT_NEAR(moved, run.count * *notch, 0.01 * run.count * *notch)
              << "as far as the same notches elsewhere or at another pace";
        }
      }
      EXPECT_NEAR(moves(page.end / 2, 20, 1, false), -20 * *notch, 0.01 * 20 * *notch) << "up as far as down";
      // A long spin, as many quick notches as the page is long, from the top
      // goes all the way.
      const int spin = static_cast<int>(screens().page(list).end / *notch) + 100;
      moves(0, spin, 1, true);
      const ProgramScreens::Page spun = Still(list);
      EXPECT_NEAR(spun.y, spun.end, 0.5) << spin << " quick notches from the top";
    }
    {
      SCOPED_TRACE("the scroll bar");
      page = screens().page(list, 0);
      ASSERT_FALSE(page.bar.isEmpty());
      EXPECT_GE(page.bar.width(), 12) << "wide enough to aim at";
      EXPECT_GE(page.handle.width(), 8);
      EXPECT_GE(page.handle.height(), 40) << "however long the page";
      MoveTo(page.handle.center());
      Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
      MoveTo(QPointF(page.handle.center().x(), page.bar.center().y()));
      MoveTo(QPointF(page.handle.center().x(), page.bar.top() + page.bar.height() / 2 + 1));
      const ProgramScreens::Page half = Still(list);
      std::printf("[ %s ] bar at the middle: %.0f of %.0f, row %d of %d\n", qPrintable(name), half.y, half.end,
                  half.row, half.rows);
      EXPECT_NEAR(half.y / half.end, 0.5, 0.03) << "dragged to the middle of the bar";
      MoveTo(QPointF(page.handle.center().x(), page.bar.bottom() + 40));
      const ProgramScreens::Page bottom = Still(list);
      EXPECT_NEAR(bottom.y, bottom.end, 0.5) << "dragged past the end of the bar";
      Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
      EXPECT_TRUE(EndShows(list));
      // A click on the track brings the handle there.
      MoveTo(QPointF(page.bar.center().x(), page.bar.top() + page.bar.height() / 4));
      Xdotool({QStringLiteral("click"), QStringLiteral("1")});
      const ProgramScreens::Page quarter = Still(list);
      std::printf("[ %s ] bar clicked at a quarter: %.0f of %.0f, row %d of %d\n", qPrintable(name), quarter.y,
                  quarter.end, quarter.row, quarter.rows);
      EXPECT_NEAR(quarter.y / quarter.end, 0.25, 0.05) << "a click a quarter down the bar";
    }
    {
      SCOPED_TRACE("the pictures of the end");
      for (const QSize size : {kWide, kCompact}) {
        ASSERT_TRUE(screens().resize(size));
        ClickMargin(list);
        Key(QStringLiteral("End"));
        page = Still(list);
        EXPECT_NEAR(page.y, page.end, 0.5);
        EXPECT_TRUE(EndShows(list)) << "at " << size.width() << " x " << size.height();
        EXPECT_TRUE(screens().picture(
            PicturePath(QStringLiteral("long-lists-%1-end-%2x%3").arg(name).arg(size.width()).arg(size.height()))));
      }
      ASSERT_TRUE(screens().resize(kWide));
    }
  }

  // A peer on the laptop host that sends `path` to the program.
  std::unique_ptr<Node> SendFrom(const QString& path) {
    return StartPeer(laptop, QStringLiteral("Laptop"),
                     {QStringLiteral("send"), QStringLiteral("--to"),
                      deskAddress() + QLatin1Char(':') + QString::number(transferPort()), QStringLiteral("--version"),
                      QString::number(transfer_protocol::kCurrentVersion), path});
  }

  QString laptop;
  std::unique_ptr<Node> peer;
};

// Received: the preview's items, then Files, then Activity, whose history
// holds its 100 records (99 from earlier and this one).
TEST_F(LongListsOnDesktop, FiveThousandReceivedItemsAndAFullHistory) {
  QList<TransferRecord> earlier;
  const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
  for (int i = 0; i < 99; ++i) {
    TransferRecord record;
    record.id = QStringLiteral("earlier-%1").arg(i);
    record.peerName = QStringLiteral("Studio Mac");
    record.files = {QStringLiteral("notes-%1.txt").arg(i)};
    record.totalBytes = record.transferredBytes = 1000 + i;
    record.state = TransferState::complete;
    record.startedAt = Timestamp::fromMicrosecondsSinceEpoch(now - (i + 1) * 3'600'000'000LL);
    earlier.append(record);
  }
  ASSERT_TRUE(QDir().mkpath(program().supportFolder()));
  QFile history(program().supportFolder() + QLatin1Char('/') + state_files::historyFile);
  ASSERT_TRUE(history.open(QIODevice::WriteOnly));
  history.write(state_files::encodeHistory(earlier));
  history.close();
  ASSERT_TRUE(StartProgram(
      {.settings = R"({"deviceName": "Desk", "visible": false, "autoAcceptTransfers": true})", .probe = true}));
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("nearby-screen"), 60s));
  peer = SendFrom(MakeSurvey());
  // Read to its end: a line for each item.
  const std::optional<Json> finished = peer->nextEvent("finished", 240s);
  ASSERT_TRUE(finished) << peer->transcript().toStdString();
  EXPECT_EQ((*finished)["state"], "complete");
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("received-transfer-preview"), 60s));
  MoveThrough(QStringLiteral("qa-received-preview-items"), QStringLiteral("qa-received-preview-items"),
              QStringLiteral("received"));

  ASSERT_TRUE(screens().click(QStringLiteral("received-preview-view-files")));
  ASSERT_TRUE(screens().waitGone(QStringLiteral("received-transfer-preview")));
  EXPECT_EQ(screens().text(QStringLiteral("qa-received-files-count")), QStringLiteral("5000 items"));
  MoveThrough(QStringLiteral("received-files-list"), QStringLiteral("received-files-list"), QStringLiteral("files"));

  ASSERT_TRUE(screens().click(QStringLiteral("qa-sidebar-activity")));
  MoveThrough(QStringLiteral("qa-history-list"), QStringLiteral("qa-history-row-earlier-98"),
              QStringLiteral("activity"));
}

// The selection, then sent from its end: the page, short again, shows the
// transfer's card and its code.
TEST_F(LongListsOnDesktop, ASelectionOfFiveThousandEntriesSentFromItsEnd) {
  ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk"})", .probe = true}));
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("nearby-screen"), 60s));
  // A device that lets the offer wait for its user.
  peer = StartPeer(laptop, QStringLiteral("Laptop"), {QStringLiteral("app")});
  const std::optional<Json> started = peer->nextEvent("started", 60s);
  ASSERT_TRUE(started) << peer->transcript().toStdString();
  const QString device =
      QStringLiteral("qa-device-") + QString::fromStdString((*started)["deviceId"].get<std::string>());
  ASSERT_TRUE(screens().waitShowing(device, 60s));
  ASSERT_TRUE(program().share({MakeSurvey()}));
  ASSERT_TRUE(screens().waitFor(
      [&] {
        return screens().text(QStringLiteral("qa-selected-files-summary")).startsWith(QStringLiteral("5000 items"));
      },
      120s));
  ASSERT_TRUE(screens().click(device));
  MoveThrough(QStringLiteral("qa-selected-entries"), QStringLiteral("qa-send-button"), QStringLiteral("selection"));

  Key(QStringLiteral("End"));
  ASSERT_TRUE(InView(QStringLiteral("qa-nearby-content"), QStringLiteral("qa-send-button")));
  const QRectF send = screens().item(QStringLiteral("qa-send-button")).area;
  MoveTo(send.center());
  Xdotool({QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("active-transfer-verification-code"), 60s));
  EXPECT_TRUE(screens().waitFor(
      [&] { return InView(QStringLiteral("qa-nearby-content"), QStringLiteral("active-transfer-verification-code")); },
      10s))
      << InView(QStringLiteral("qa-nearby-content"), QStringLiteral("active-transfer-verification-code")).message();
  EXPECT_TRUE(screens().picture(PicturePath(QStringLiteral("long-lists-selection-sent-1280x720"))));
}

TEST_F(LongListsOnDesktop, AnOfferOfFiveThousandEntries) {
  ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk", "visible": false})", .probe = true}));
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("nearby-screen"), 60s));
  peer = SendFrom(MakeSurvey());
  ASSERT_TRUE(screens().waitShowing(QStringLiteral("incoming-transfer-approval"), 60s))
      << peer->transcript().toStdString();
  EXPECT_EQ(screens().text(QStringLiteral("qa-incoming-list-count")), QString::number(kEntries));
  MoveThrough(QStringLiteral("qa-incoming-entries"), QStringLiteral("qa-incoming-entries"), QStringLiteral("offer"));
  EXPECT_TRUE(screens().click(QStringLiteral("incoming-decline-button")));
}

}  // namespace
