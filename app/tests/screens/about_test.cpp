// The About section and the changelog page on the real controller: the
// version line, the links in one row or wrapped by the width, the pages the
// links open, and the release marked as the installed one.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/fake_platform_host.h"

namespace {

using namespace screen_testing;
namespace channel = platform_channel;

const char* const kLinks[] = {"app-changelog-link", "app-support-link", "app-privacy-link", "app-terms-link"};

void answerVersion(ScreenRig& rig, const char* version, const char* build) {
  rig.host().answerValue(channel::kAppVersion, embedding::ValueMap{{"buildNumber", embedding::Value(build)},
                                                                   {"version", embedding::Value(version)}});
}

void startOnAbout(ScreenRig& rig) {
  rig.startOnMainScreen();
  showSection(rig, "about");
  rig.settle();
}

void openChangelog(ScreenRig& rig) {
  rig.click("app-changelog-link");
  rig.settle();
  ASSERT_TRUE(rig.showing("changelog-screen"));
}

// The index of each card marked "Current".
QList<int> currentCards(ScreenRig& rig) {
  QList<int> marked;
  for (int i = 0; QQuickItem* card = rig.find(QString("qa-release-%1").arg(i)); ++i) {
    if (ScreenRig::showing(descendant(card, "objectName", "qa-release-current"))) marked.append(i);
  }
  return marked;
}

// At 440 and more the links stand in one row with a separator between each
// two; below, they wrap in centred lines without separators.
TEST(AboutSection, TheLinksStandInOneRowFrom440) {
  for (const int available : {439, 440}) {
    SCOPED_TRACE(available);
    ScreenRig rig(QSize(available + 36, 844));  // the compact block's margins
    startOnAbout(rig);
    ASSERT_EQ(rig.find("app-info-footer")->width(), available);
    const bool oneRow = available >= 440;
    int separators = 0;
    for (QQuickItem* separator : rig.findAll("about-link-separator")) separators += ScreenRig::showing(separator);
    EXPECT_EQ(separators, oneRow ? 3 : 0);
    QList<qreal> tops;
    QQuickItem* footer = rig.find("app-info-footer");
    for (const char* key : kLinks) {
      QQuickItem* link = rig.find(key);
      ASSERT_TRUE(link && rig.showing(link)) << key;
      const QRectF box = link->mapRectToItem(footer, QRectF(0, 0, link->width(), link->height()));
      EXPECT_GE(box.left(), 0) << key;
      EXPECT_LE(box.right(), footer->width()) << key;
      tops.append(box.top());
    }
    if (oneRow) EXPECT_EQ(QSet<qreal>(tops.begin(), tops.end()).size(), 1);
  }
}

// Wrapped, each line is centred and the links never overlap.
TEST(AboutSection, WrappedLinksFormCentredLines) {
  ScreenRig rig(QSize(220 + 36, 700));
  startOnAbout(rig);
  QQuickItem* footer = rig.find("app-info-footer");
  QMap<qreal, QList<QRectF>> lines;
  for (const char* key : kLinks) {
    QQuickItem* link = rig.find(key);
    const QRectF box = link->mapRectToItem(footer, QRectF(0, 0, link->width(), link->height()));
    lines[box.top()].append(box);
  }
  EXPECT_GT(lines.size(), 1);
  for (const QList<QRectF>& line : lines) {
    const qreal left = line.first().left();
    const qreal right = line.last().right();
    EXPECT_NEAR(left, footer->width() - right, 1.0);
    for (qsizetype i = 1; i < line.size(); ++i) EXPECT_GE(line[i].left(), line[i - 1].right());
  }
}

TEST(AboutSection, TheLinksOpenTheControllersPages) {
  ScreenRig rig;
  startOnAbout(rig);
  EXPECT_EQ(rig.find("app-version-footer")->property("text").toString(), "Version 1.1.4 · Build 8");
  struct Case {
    const char* link;
    QString address;
  };
  for (const Case& c : {Case{"app-support-link", KestrovaneController::supportPage},
                        Case{"app-privacy-link", KestrovaneController::privacyPage},
                        Case{"app-terms-link", KestrovaneController::termsPage}}) {
    SCOPED_TRACE(c.link);
    const int before = rig.fixture().count(channel::kOpenExternalUrl);
    rig.click(c.link);
    ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kOpenExternalUrl) == before + 1; }));
    const embedding::Value* arguments = rig.fixture().lastArguments(channel::kOpenExternalUrl);
    EXPECT_EQ(controller_testing::textOf(&arguments->get<embedding::ValueMap>()->at("url")), c.address);
  }
  EXPECT_FALSE(rig.showing("changelog-screen"));
}

// "Current" marks the card whose label is the installed one, builds of the
// same version included; an unknown or unlisted version marks none.
TEST(Changelog, MarksTheInstalledReleaseAndGoesBack) {
  struct Case {
    const char* version;
    const char* build;
    QList<int> current;
    const char* subtitle;
  };
  for (const Case& c : {Case{"1.1.4", "8", {0}, "Version 1.1.4 · Build 8 is installed on this device."},
                        Case{"1.0.0", "2", {6}, "Version 1.0.0 · Build 2 is installed on this device."},
                        Case{"2.0.0", "9", {}, "Version 2.0.0 · Build 9 is installed on this device."},
                        Case{"", "", {}, "Release notes for Kestrovane"}}) {
    SCOPED_TRACE(c.version);
    ScreenRig rig;
    answerVersion(rig, c.version, c.build);
    startOnAbout(rig);
    EXPECT_EQ(rig.showing("app-version-footer"), c.version[0] != '\0');
    openChangelog(rig);
    EXPECT_TRUE(rig.findText("What’s new in Kestrovane"));
    EXPECT_EQ(rig.find("qa-changelog-subtitle")->property("text").toString(), c.subtitle);
    EXPECT_EQ(currentCards(rig), c.current);
    EXPECT_TRUE(textsIn(rig.find("qa-release-0")).contains("Version 1.1.4 · Build 8"));
    EXPECT_TRUE(textsIn(rig.find("qa-release-0")).contains("12 September 2026"));

    rig.click("changelog-back");
    rig.settle();
    EXPECT_FALSE(rig.showing("changelog-screen"));
    EXPECT_TRUE(rig.showing("app-info-footer"));
  }
}

// While the page shows, nothing beneath it takes a tap.
TEST(Changelog, ThePageCoversTheScreen) {
  ScreenRig rig;
  startOnAbout(rig);
  openChangelog(rig);
  rig.click("qa-sidebar-files");
  rig.settle();
  EXPECT_EQ(rig.mainScreen()->property("section").toString(), "about");
  EXPECT_TRUE(rig.showing("changelog-screen"));
}

}  // namespace
