// The shared page elements' measurements, the theme's font, its shadows and
// its spinners.
#include <functional>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "screens/theme/box_shadow.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/transfer_peer.h"

namespace {

using screen_testing::ScreenRig;
using namespace std::chrono_literals;

// Whether the item turned while the animation clock moved on a few frames.
bool turns(ScreenRig& rig, QQuickItem* item) {
  // The rotation is sampled after each of five 50 ms steps (250 ms in all), not only at the end. A
  // spinner that happens to come back to its starting angle on the last step still counts as
  // turning.
  const qreal before = item->rotation();
  bool turned = false;
  for (int frame = 0; frame < 5; ++frame) {
    rig.advance(50ms);
    turned = turned || item->rotation() != before;
  }
  return turned;
}

// The walk is depth first over every child and does not look at visibility, so hidden spinners are
// collected too. inherits() matches the class name anywhere in the meta-object chain, so
// subclasses count as well.
void collectSpinners(QQuickItem* item, QList<QQuickItem*>& found) {
  if (item->inherits("ProgressRing")) found.append(item);
  for (QQuickItem* child : item->childItems()) collectSpinners(child, found);
}

// The expected heights are sums: 40 + 5 + 24 + 28 = 97 for both wide headings and 40 + 5 + 24 + 22
// = 91 for the compact one. Only the last term differs between the layouts.
TEST(PageHeading, KeepsItsRowHeightsWithOrWithoutItsExtras) {
  ScreenRig rig(QSize(900, 600));
  rig.show(R"(
    Column {
      width: 800
      PageHeading { objectName: "plain-wide"; width: parent.width; title: "Received items"; subtitle: "Files" }
      PageHeading { objectName: "full-wide"; width: parent.width; title: "Recent activity"; subtitle: "Transfers"
        subtitleKey: "the-subtitle"
        companion: Component { Rectangle { width: 60; height: 30 } }
        lead: Component { Rectangle { width: 20; height: 20 } }
        action: Component { Rectangle { width: 40; height: 40 } } }
      PageHeading { objectName: "plain-compact"; width: parent.width; wide: false; title: "Received items"; subtitle: "Files" }
    })");
  rig.settle();
  // The full heading comes out at the same 97 as the plain one, even with a 30-high companion and
  // a 40-high action. The extras fit inside the rows and do not grow the heading.
  EXPECT_EQ(rig.find("plain-wide")->height(), 40 + 5 + 24 + 28);
  EXPECT_EQ(rig.find("full-wide")->height(), 40 + 5 + 24 + 28);
  EXPECT_EQ(rig.find("plain-compact")->height(), 40 + 5 + 24 + 22);
  // This is asserted before the property read below, so a missing subtitle item stops the test
  // instead of being dereferenced as null.
  ASSERT_NE(rig.find("the-subtitle"), nullptr);
  EXPECT_EQ(rig.find("the-subtitle")->property("text").toString(), "Transfers");
}

TEST(EmptyState, IsAtLeastItsMinimumHighWithAOneLineMessage) {
  ScreenRig rig(QSize(900, 600));
  rig.show(R"(
    Column {
      EmptyState { objectName: "wide"; width: 700; title: "No received items"; message: "One line." }
      EmptyState { objectName: "compact"; width: 350; wide: false; title: "No received items"; message: "One line." }
    })");
  // With a one-line message each state sits at exactly its floor: 260 for the wide one and 220 for
  // the compact one. A longer message is not measured here.
  EXPECT_EQ(rig.find("wide")->height(), 260);
  EXPECT_EQ(rig.find("compact")->height(), 220);
}

TEST(HeaderIconButton, WithoutAnActionIsDisabledAndStillPaintsItsIcon) {
  ScreenRig rig(QSize(200, 100));
  rig.show(R"(
    Row {
      HeaderIconButton { objectName: "off"; tooltip: "Clear"; iconData: TablerIconData.x; iconColor: "#B42318" }
      HeaderIconButton { objectName: "on"; tooltip: "Clear"; iconData: TablerIconData.x; iconColor: "#B42318"
                         property int presses: 0; pressAction: function() { presses += 1 } }
    })");
  QQuickItem* off = rig.find("off");
  QQuickItem* on = rig.find("on");
  EXPECT_EQ(off->size(), QSizeF(40, 40));
  EXPECT_FALSE(off->isEnabled());
  EXPECT_TRUE(on->isEnabled());
  rig.click(on);
  // The disabled button takes a click too. Only the enabled one counts presses, and the count must
  // stay at 1.
  rig.click(off);
  EXPECT_EQ(on->property("presses").toInt(), 1);

  const QImage image = rig.grab();
  // The disabled button is first in the Row, so (20, 20) is the centre of its 40 by 40 box. The
  // icon colour #B42318 has red 180 and green 35, and the bounds 150 and 80 leave room for
  // antialiasing while still showing the icon was painted in that colour.
  const QRgb centre = image.pixel(20, 20);  // where the x's lines cross
  EXPECT_GT(qRed(centre), 150);
  EXPECT_LT(qGreen(centre), 80);
}

// A turning spinner asks its window for frames, seen or not: it turns only
// while it shows in a shown window.
TEST(Spinner, TurnsOnlyWhileItShowsInAShownWindow) {
  ScreenRig rig(QSize(200, 100));
  rig.show(R"(
    Item {
      Spinner { objectName: "shown" }
      Spinner { objectName: "hidden"; visible: false }
      Item { visible: false; Spinner { objectName: "inside-hidden" } }
      Spinner { objectName: "faded-out"; opacity: 0 }
      Spinner { objectName: "shown-later"; visible: false }
    })");
  EXPECT_TRUE(turns(rig, rig.find("shown")));
  for (const char* key : {"hidden", "inside-hidden", "faded-out", "shown-later"}) {
    // The key is streamed into the message so a failure names which of the four spinners turned.
    EXPECT_FALSE(turns(rig, rig.find(key))) << key;
  }
  // This checks that the spinner follows a later change of visibility, not only the visibility it
  // was created with.
  rig.find("shown-later")->setVisible(true);
  EXPECT_TRUE(turns(rig, rig.find("shown-later")));

  const struct {
    const char* name;
    std::function<void(QWindow&)> leave;
  } windows[] = {{"hidden", [](QWindow& window) { window.hide(); }},
                 {"minimised", [](QWindow& window) { window.setWindowStates(Qt::WindowMinimized); }}};
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    window.leave(rig.window());
    EXPECT_FALSE(turns(rig, rig.find("shown")));
    rig.window().showNormal();
    // After showNormal the test waits for a frame, so the window is shown again before it checks
    // that turning resumes.
    rig.waitForFrame();
    EXPECT_TRUE(turns(rig, rig.find("shown")));
  }
}

// The received preview holds a spinner for its image, hidden once the image
// came: it stands still, and so does every other hidden one on the way.
TEST(Spinner, NoneTurnsUnseenWhileTheReceivedPreviewShowsItsImage) {
  ScreenRig rig;
  screen_testing::startLingering(rig, true);
  screen_testing::PreviewAnswers answers{.bytes = screen_testing::png(320, 200, Qt::darkCyan)};
  screen_testing::answerPreviews(rig, answers);
  screen_testing::Device& sender = screen_testing::device(rig, "Maya");
  sender.offer(rig, {test_support::fileEntry(screen_testing::makeFile(rig, "sunset.png", 1800))}, "picture");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-image-preview"); }));
  rig.settle();
  QList<QQuickItem*> spinners;
  // The search starts at the window's content item, so every spinner in the scene is reached,
  // shown or not.
  collectSpinners(rig.window().contentItem(), spinners);
  // If no spinner were found, the loop below would pass without checking anything.
  ASSERT_FALSE(spinners.isEmpty());
  for (QQuickItem* spinner : spinners) {
    EXPECT_FALSE(ScreenRig::showing(spinner));
    EXPECT_FALSE(turns(rig, spinner)) << spinner->objectName().toStdString();
  }
}

TEST(Theme, TextsAreSetInRoboto) {
  ScreenRig rig(QSize(300, 100));
  rig.show(R"(ThemedText { objectName: "text"; role: KestrovaneTheme.largeHeadline; text: "Kestrovane" })");
  const QFont font = rig.find("text")->property("font").value<QFont>();
  EXPECT_EQ(font.family(), "Roboto");
  // font.family() is only the requested family. QFontInfo reports the family actually resolved, so
  // it catches a silent fallback.
  EXPECT_EQ(QFontInfo(font).family(), "Roboto") << "the font falls back; is fonts-roboto-unhinted installed?";
  EXPECT_EQ(font.pixelSize(), 29);
  EXPECT_EQ(font.weight(), 700);
  EXPECT_EQ(rig.find("text")->property("textFormat").toInt(), 0 /* Text.PlainText */);
}

// A shadow is drawn in pieces: on the screen they make the picture that
// painting the whole shadow at once gives, for a device row's, a shorter row's
// that shares its pieces, a dialog's and one too small to cut.
TEST(BoxShadow, ItsPiecesMakeTheWholePicture) {
  ScreenRig rig(QSize(900, 300));
  rig.show(R"(
    Rectangle {
      color: "white"
      width: 900; height: 300
      BoxShadow { objectName: "row"; x: 4; y: 6; width: 812; height: 86; blur: 6; radius: 12; color: "#09101828" }
      BoxShadow { objectName: "shorter"; x: 620; y: 190; width: 240; height: 60; blur: 6; radius: 12; color: "#09101828" }
      BoxShadow { objectName: "dialog"; x: 10; y: 100; width: 530; height: 190; blur: 30; radius: 10; color: "#29101828" }
      BoxShadow { objectName: "small"; x: 600; y: 120; width: 30; height: 24; blur: 6; radius: 12; color: "#40000000" }
    })");
  rig.waitForFrame();
  // The grab is converted to non-premultiplied ARGB32, so pixel() gives values in the same form as
  // the expected image.
  const QImage shown = rig.grab().convertToFormat(QImage::Format_ARGB32);
  for (const char* name : {"row", "shorter", "dialog", "small"}) {
    SCOPED_TRACE(name);
    auto* shadow = qobject_cast<BoxShadow*>(rig.find(name));
    ASSERT_NE(shadow, nullptr);
    const QSize size = shadow->size().toSize();
    // The shadow is painted alone into a transparent premultiplied image of the item's size.
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    shadow->paint(&painter, shadow->size());
    painter.end();
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    QPainter onWhite(&expected);
    // Drawing that image over white composites it the way the scene does over its white Rectangle,
    // giving the picture the pieces must match.
    onWhite.drawImage(0, 0, whole);
    onWhite.end();
    const QPoint at = shadow->position().toPoint();
    int differing = 0;
    int largest = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = shown.pixel(at.x() + x, at.y() + y);
        const QRgb b = expected.pixel(x, y);
        // The difference of a pixel is its largest per-channel gap. A gap of at most 1 is accepted
        // for rounding, and the largest gap is kept only for the failure message.
        const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b))});
        if (difference > 1) ++differing;
        largest = std::max(largest, difference);
      }
    }
    EXPECT_EQ(differing, 0) << "largest difference " << largest;
    // It is a shadow: the inside is darker than white.
    EXPECT_LT(qRed(shown.pixel(at.x() + size.width() / 2, at.y() + size.height() / 2)), 255);
  }
}

}  // namespace
