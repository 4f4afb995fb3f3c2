#include "tests/screens/support/screen_states.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QUrl>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/camera_scenes.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/transfer_peer.h"

namespace screen_testing {
namespace {

// The splash at the moment t of its timeline.
std::function<void(ScreenRig&)> splashAt(double t) {
  // Only start() is called: the start-up is not waited for and finishSplash never runs, so the
  // splash stays on its timeline. `t` is a fraction of the 1850 ms that finishSplash also counts
  // first; 0.88 gives 1628 ms, and a fraction of a millisecond is dropped by the int cast.
  return [t](ScreenRig& rig) {
    rig.start();
    rig.advance(std::chrono::milliseconds(static_cast<int>(t * 1850)));
    rig.waitForFrame();
  };
}

// One element on the canvas, laid out at the window's width.
std::function<void(ScreenRig&)> element(const char* qml) {
  // The QML is read as UTF-8 once and held by value in the set-up it returns.
  const QString body = QString::fromUtf8(qml);
  return [body](ScreenRig& rig) {
    // The element sits in `stage`, inside a canvas-coloured rectangle that fills the window's
    // content item, with margins of 44 when the rectangle is at least the theme's wide breakpoint
    // and 18 below it; snippets read that choice as `stage.parent.wide`. The `parent ?` guards
    // give 0 while the rectangle has no parent yet.
    rig.show(QStringLiteral(
                 "Rectangle {\n"
                 "  width: parent ? parent.width : 0; height: parent ? parent.height : 0\n"
                 "  color: KestrovaneTheme.canvas\n"
                 "  readonly property bool wide: width >= KestrovaneTheme.wideBreakpoint\n"
                 "  Item { id: stage; anchors.fill: parent; anchors.margins: wide ? 44 : 18\n%1\n  }\n"
                 "}\n")
                 .arg(body));
    // The element's own entrance animations run to their end before the picture.
    rig.settle();
  };
}

// One cell per icon index up to TablerIconData.count, ten to a row, each 112 wide, showing the
// icon at 24 and at 48 pixels and, below, its index and name.
const char* const kIconSheet = R"(
    Grid {
      columns: 10; columnSpacing: 10; rowSpacing: 12
      Repeater {
        model: TablerIconData.count
        Column {
          required property int index
          width: 112; spacing: 4
          Row {
            spacing: 10
            TablerIcon { icon: index; size: 24; color: KestrovaneTheme.ink; anchors.verticalCenter: parent.verticalCenter }
            TablerIcon { icon: index; size: 48; color: KestrovaneTheme.brandBlue }
          }
          ThemedText { width: parent.width; role: KestrovaneTheme.mediumBody; font.pixelSize: 10; text: index + " " + TablerIconData.name(index) }
        }
      }
    })";


// ---- Nearby, the send panel, the cards and the overlays

// Three devices in sight, one of each platform.
void threeDevices(ScreenRig& rig) {
  // Each device takes announce's default port and key, so nothing listens behind it; only its card
  // is wanted.
  announce(rig, QStringLiteral("studio"), QStringLiteral("Studio MacBook"), QStringLiteral("macos"));
  announce(rig, QStringLiteral("office"), QStringLiteral("Office PC"), QStringLiteral("windows"));
  announce(rig, QStringLiteral("pixel"), QStringLiteral("Pixel 8"), QStringLiteral("android"));
  // Announcements arrive through the event loop, so the set-up waits, up to the default ten
  // seconds, until all three are listed.
  rig.waitFor([&rig] { return rig.controller().peers().size() == 3; });
}

// Sixty devices of every platform, the seventh chosen; the page scrolled
// `through` of its way down (0 at the top).
std::function<void(ScreenRig&)> manyDevices(double through) {
  return [through](ScreenRig& rig) {
    // The controller starts here, with timings under which cards and undecided offers do not go
    // away.
    startLingering(rig);
    // Platforms cycle by `i % 4`, so device 1 is android, 2 macos, 3 linux and 4 windows.
    const char* platforms[] = {"windows", "android", "macos", "linux"};
    const int count = 60;
    for (int i = 1; i <= count; ++i) {
      // The id keeps the bare number while the shown name pads it to two digits: i = 7 gives id
      // "device-7" and the name "Device 07", so the names sort in order.
      announce(rig, QStringLiteral("device-%1").arg(i), QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')),
               QString::fromLatin1(platforms[i % 4]));
    }
    // Sixty announcements take several turns of the loop; the wait holds until every one is a
    // peer.
    rig.waitFor([&rig, count] { return rig.controller().peers().size() == count; });
    // Device 7 becomes the only recipient, so one card in the list shows as chosen.
    toggleRecipient(rig, QStringLiteral("device-7"));
    // After settling, the list has measured its rows and contentHeight holds their full height.
    rig.settle();  // the page as long as all its rows
    // Found by key; the scroll below expects it to be there once the main screen has settled.
    QQuickItem* page = rig.find(QStringLiteral("qa-nearby-content"));
    // From the page's origin: as a list, its content begins above 0.
    page->setProperty("contentY", page->property("originY").toReal() +
                                      through * (page->property("contentHeight").toReal() - page->height()));
    // A second settle lets the list create the rows that the new position brings into view.
    rig.settle();
  };
}

// The count is taken before dropping, so the wait works when entries are already selected: with
// two selected and three dropped, it holds at five and once nothing is still being attached.
void attachAll(ScreenRig& rig, const std::vector<std::pair<const char*, qint64>>& files) {
  const qsizetype before = rig.controller().selectedFiles().size();
  for (const auto& [name, size] : files) dropFile(rig, QString::fromUtf8(name), size);
  // The return value is ignored; after the limit the set-up goes on with whatever has arrived.
  rig.waitFor([&] {
    return rig.controller().selectedFiles().size() == before + static_cast<qsizetype>(files.size()) &&
           !rig.controller().attachingItems();
  });
}

// Declared here because picturePreviews needs it and its definition stands further down with the
// section helpers.
QByteArray photoPng();

// The host's previews: a landscape photo for every file.
void picturePreviews(ScreenRig& rig) {
  // answerPreviews keeps a reference to the struct and counts into it, so the struct is handed to
  // the rig to outlive this function; without keep() the host would write into a destroyed object.
  auto answers = std::make_shared<PreviewAnswers>();
  answers->bytes = photoPng();
  rig.keep(answers);
  answerPreviews(rig, *answers);
}

// Previews are answered before any file is dropped, so the thumbnails requested for the dropped
// entries already get the photo.
void nearbySelection(ScreenRig& rig) {
  // Office is chosen as the only recipient, then three files of different kinds are dropped, so
  // the send panel shows a mixed selection.
  startLingering(rig);
  picturePreviews(rig);
  threeDevices(rig);
  toggleRecipient(rig, QStringLiteral("office"));
  attachAll(rig, {{"holiday.jpg", 2'400'000}, {"Quarterly report.pdf", 820'000}, {"backup.tar.gz", 12'000'000}});
  rig.settle();
}

// A finished send to one device and one that waits for the other's answer.
void nearbyCards(ScreenRig& rig) {
  // Two real receivers under the same name: the first accepts every offer and the second lets it
  // wait. They are told apart only by the id and name each is announced under.
  startLingering(rig);
  Device& accepting = receiver(rig, QStringLiteral("Receiver"), true);
  Device& waiting = receiver(rig, QStringLiteral("Receiver"), false);
  // Each listening peer is announced under its own id, so a send to that id reaches that peer over
  // loopback.
  announce(rig, accepting.peer, QStringLiteral("studio"), QStringLiteral("Studio MacBook"));
  announce(rig, waiting.peer, QStringLiteral("office"), QStringLiteral("Office PC"));
  rig.waitFor([&rig] { return rig.controller().peers().size() == 2; });
  toggleRecipient(rig, QStringLiteral("studio"));
  attachAll(rig, {{"holiday.jpg", 240'000}});
  rig.controller().sendSelectedFiles();
  // The first send goes to the accepting peer only and must end before the recipients change, so
  // its card is a finished one.
  rig.waitFor([&rig] { return rig.controller().completedOutgoingTransfers().size() == 1; });
  // Toggling studio a second time removes it, leaving office as the only recipient of the second
  // send.
  toggleRecipient(rig, QStringLiteral("studio"));
  toggleRecipient(rig, QStringLiteral("office"));
  attachAll(rig, {{"Quarterly report.pdf", 820'000}, {"slides.pptx", 3'100'000}});
  rig.controller().sendSelectedFiles();
  // The second send waits at the other side for an answer; the state is ready once it is the only
  // active transfer and carries a verification code.
  rig.waitFor([&rig] {
    const QList<TransferRecord>& active = rig.controller().activeTransfers();
    return active.size() == 1 && active.first().verificationCode.has_value();
  });
  rig.settle();
}

// An offer of a file, a folder and a text from a real device.
void approvalOverlay(ScreenRig& rig) {
  // Without auto-accept, the offer below stops at the approval overlay instead of being received.
  startLingering(rig);
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  const QString photo = makeFile(rig, QStringLiteral("holiday.jpg"), 2'400'000);
  // One entry of each kind: a file made in the rig's folder, a folder and a text, so the overlay
  // lists all three.
  sender.offer(rig, {test_support::fileEntry(photo), test_support::folderEntry(QStringLiteral("Projects")),
                     test_support::textEntry(QStringLiteral("See you at ten"))},
               QStringLiteral("offer"));
  rig.waitFor([&rig] { return rig.showing("incoming-transfer-approval"); });
  rig.settle();
}

// Names holding a direction control: a device that calls itself "Bob
// \u202egnp.exe" (which would show as "Bob exe.png") chosen for a dropped
// "invoice_\u202etxt.exe" (which would end in ".txt").
void nearbyDisguisedNames(ScreenRig& rig) {
  // The three ordinary devices come first, so the disguised name is shown among others.
  startLingering(rig);
  threeDevices(rig);
  // Announced alone after the three, which is why the wait below counts four peers.
  announce(rig, QStringLiteral("bob"), QStringLiteral("Bob \u202egnp.exe"), QStringLiteral("windows"));
  rig.waitFor([&rig] { return rig.controller().peers().size() == 4; });
  toggleRecipient(rig, QStringLiteral("bob"));
  // The file name keeps its direction control, so the send panel must show it as plain text.
  attachAll(rig, {{"invoice_\u202etxt.exe", 48'000}});
  rig.settle();
}

// The same device offering that file.
void approvalDisguisedNames(ScreenRig& rig) {
  // The sender itself carries the disguised name, so the overlay shows it as the offering device
  // as well as on the file.
  startLingering(rig);
  Device& sender = device(rig, QStringLiteral("Bob \u202egnp.exe"));
  sender.offer(rig, {test_support::fileEntry(makeFile(rig, QStringLiteral("invoice_\u202etxt.exe"), 48'000))},
               QStringLiteral("offer"));
  rig.waitFor([&rig] { return rig.showing("incoming-transfer-approval"); });
  rig.settle();
}

// A received picture, featured in the preview.
void previewImage(ScreenRig& rig) {
  // Auto-accept is on, so the offer is received without an approval step and the received preview
  // opens on its own.
  startLingering(rig, true);
  // The host answers the preview with the landscape photo, so the featured picture has real
  // content.
  picturePreviews(rig);
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  const QString photo = makeFile(rig, QStringLiteral("sunset.png"), 180'000);
  sender.offer(rig, {test_support::fileEntry(photo)}, QStringLiteral("picture"));
  rig.waitFor([&rig] { return rig.showing("received-image-preview"); });
  rig.settle();
}

// Two received transfers: the newer, a file and a text, featured as a list.
void previewList(ScreenRig& rig) {
  // The first transfer must finish before the second is offered, so the second is the newer one
  // and the preview features it as a list of two entries.
  startLingering(rig, true);
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  const QString notes = makeFile(rig, QStringLiteral("notes.txt"), 5'200);
  sender.offer(rig, {test_support::fileEntry(notes)}, QStringLiteral("earlier"));
  rig.waitFor([&rig] { return rig.controller().completedIncomingTransfers().size() == 1; });
  const QString report =
      makeFile(rig, QStringLiteral("Quarterly report.pdf"), 820'000);
  sender.offer(rig, {test_support::fileEntry(report), test_support::textEntry(QStringLiteral("The figures are in."))},
               QStringLiteral("newer"));
  rig.waitFor([&rig] { return rig.controller().completedIncomingTransfers().size() == 2; });
  rig.settle();
}

// The sections' states: a history of every kind of row, with the receive
// folder holding the items it names, and the host answering previews.
constexpr qint64 kHour = 3600;

// A photo as the host previews it, 1,200 pixels wide, with the fine detail
// of a real one: a fence of thin posts and a wire mesh.
QByteArray photoPng() {
  // A 1200 by 900 image: a vertical sky gradient over the top 600 rows, a green band over the
  // lower 300, and a sun of radius 120 centred at (880, 240).
  QImage image(1200, 900, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 600);
  sky.setColorAt(0, QColor(0x5E, 0x9F, 0xE0));
  sky.setColorAt(1, QColor(0xBF, 0xDD, 0xF5));
  painter.fillRect(0, 0, 1200, 600, sky);
  painter.fillRect(0, 600, 1200, 300, QColor(0x3D, 0x8B, 0x4F));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xF5, 0xC5, 0x42));
  painter.drawEllipse(QPoint(880, 240), 120, 120);
  painter.setPen(QPen(QColor(0x4A, 0x33, 0x20), 2));
  // A 2-pixel post every 5 pixels, 240 in all, each from row 520 down to row 720, across the line
  // where sky and ground meet.
  for (int x = 0; x < 1200; x += 5) painter.drawLine(x, 520, x, 720);
  painter.setPen(QPen(QColor(0xE8, 0xE8, 0xE8), 1));
  // Diagonals both ways every 4 pixels over the bottom 150 rows; starting at -900 lets lines that
  // begin left of the image still reach across its left part.
  for (int d = -900; d < 1200; d += 4) {
    painter.drawLine(d, 900, d + 150, 750);
    painter.drawLine(d, 750, d + 150, 900);
  }
  // The painter is ended so every stroke is in the image before it is encoded.
  painter.end();
  // The PNG is written into memory through a QBuffer over the byte array, without a file.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Unlike the overload that takes PreviewAnswers, this one counts nothing: every received file is
// reported as present and every received-file preview gets the photo.
void answerPreviews(ScreenRig& rig) {
  const QByteArray png = photoPng();
  rig.host().answerValue(platform_channel::kReceivedFileExists, embedding::Value(true));
  rig.host().answerValue(platform_channel::kReceivedFilePreview, embedding::ByteList(png.begin(), png.end()));
}

// A peer that is announced nowhere, for queue entries that wait on a device not in sight. Port 9
// matches announce's default, and transfer version 6 matches what the sent-card state asks of a
// real peer.
NearbyPeer offlinePeer() {
  NearbyPeer peer;
  peer.id = QStringLiteral("studio");
  peer.name = QStringLiteral("Studio Mac");
  peer.address = QHostAddress::LocalHost;
  peer.port = 9;
  peer.publicKey = QByteArray(65, 'k');
  peer.platform = QStringLiteral("macos");
  peer.transferVersion = 6;
  return peer;
}

// Must run before the controller starts, since the history and the queue are seeded into the state
// folder. The records run from 40 minutes to six days old, so the list spans today, yesterday and
// older days.
void seedHistory(ScreenRig& rig) {
  answerPreviews(rig);
  // Each received file is made in the receive folder, so the received records point at items that
  // are there.
  const ReceivedFile photo = receivedFile(rig, QStringLiteral("IMG_2041.png"), 2'400'000);
  const ReceivedFile notes = receivedFile(rig, QStringLiteral("meeting-notes.pdf"), 184'000);
  const ReceivedFile sheet = receivedFile(rig, QStringLiteral("budget-2024.xlsx"), 52'000);
  // A waiting send of three files; the queue entry below makes it a paused send.
  const TransferRecord paused = makeRecord(rig, {.id = QStringLiteral("paused"), .state = TransferState::waiting,
                                                 .files = {QStringLiteral("a.mov"), QStringLiteral("b.mov"), QStringLiteral("c.mov")},
                                                 .totalBytes = 820'000'000, .startedSecondsAgo = 40 * 60});
  // A failed send with a long file name and an error text, also queued below as failed.
  const TransferRecord failed = makeRecord(rig, {.id = QStringLiteral("failed"), .state = TransferState::failed,
                                                 .peerName = QStringLiteral("Studio Mac"),
                                                 .files = {QStringLiteral("Quarterly report with appendices and figures.docx")},
                                                 .totalBytes = 3'100'000, .startedSecondsAgo = 2 * kHour,
                                                 .error = QStringLiteral("The connection was lost.")});
  // One 16-byte file stands behind both queue entries; its contents do not matter for the rows.
  const QList<ShareFile> entries = {test_support::fileEntry(
      test_support::makeFile(rig.fixture().folder.filePath(QStringLiteral("a.mov")), 16))};
  // The records in the first list go to the history and the queue entries in the second; only the
  // paused and failed sends are queued, both to the offline peer.
  seed(rig,
       {paused,
        makeRecord(rig, {.id = QStringLiteral("photo"), .direction = TransferDirection::received,
                         .peerName = QStringLiteral("Pixel 8"), .files = {photo.name}, .totalBytes = photo.size,
                         .startedSecondsAgo = 90 * 60, .receivedFiles = {photo}}),
        failed,
        makeRecord(rig, {.id = QStringLiteral("pair"), .direction = TransferDirection::received,
                         .peerName = QStringLiteral("Office PC"), .files = {notes.name, sheet.name},
                         .totalBytes = notes.size + sheet.size, .startedSecondsAgo = 26 * kHour,
                         .receivedFiles = {notes, sheet}}),
        makeRecord(rig, {.id = QStringLiteral("text"), .direction = TransferDirection::received,
                         .peerName = QStringLiteral("Pixel 8"), .files = {QStringLiteral("Clipboard text")},
                         .totalBytes = 41, .startedSecondsAgo = 30 * kHour,
                         .receivedFiles = {receivedText(QStringLiteral("text"), QStringLiteral("https://example.org/a/long/link"))}}),
        makeRecord(rig, {.id = QStringLiteral("lost"), .direction = TransferDirection::received,
                         .state = TransferState::failed, .peerName = QStringLiteral("Office PC"),
                         .files = {QStringLiteral("backup.zip")}, .totalBytes = 96'000'000,
                         .startedSecondsAgo = 5 * 24 * kHour}),
        makeRecord(rig, {.id = QStringLiteral("declined"), .state = TransferState::cancelled,
                         .peerName = QStringLiteral("Studio Mac"), .files = {QStringLiteral("site-photos.zip")},
                         .totalBytes = 500'000'000, .startedSecondsAgo = 5 * 24 * kHour + 600,
                         .error = QStringLiteral("The recipient declined.")}),
        makeRecord(rig, {.id = QStringLiteral("sent"), .peerName = QStringLiteral("Office PC"),
                         .startedSecondsAgo = 6 * 24 * kHour})},
       {queueEntry(paused, QueuedTransferStatus::paused, offlinePeer(), entries),
        queueEntry(failed, QueuedTransferStatus::failed, offlinePeer(), entries)});
}

// The shown section scrolled to its end.
void scrollToEnd(ScreenRig& rig) {
  // contentY is clamped at 0, so a section shorter than its view stays at its top: contentHeight
  // 500 in a 600-high view gives 0.
  QQuickItem* page = shownSection(rig);
  page->setProperty("contentY", std::max(0.0, page->property("contentHeight").toDouble() - page->height()));
  rig.waitForFrame();
}

// The browser receiver started from its panel, the page at its end.
void startBrowserReceiver(ScreenRig& rig) {
  // The start button is at the page's end; scrolling first puts it inside the window so the real
  // click at its centre lands on it.
  scrollToEnd(rig);
  rig.click(QStringLiteral("qa-start-web-receiver"));
  // The copy button appears only once the receiver runs, which marks the start as done.
  rig.waitFor([&rig] { return rig.showing(QStringLiteral("copy-web-receiver-code")); });
  rig.settle();
  // The panel has grown by the receiver's address and code, so the page is scrolled to its new
  // end.
  scrollToEnd(rig);
}

// The window narrowed across 760 and widened again, or the other way.
void crossTheBreakpoint(ScreenRig& rig) {
  // A window at least 760 wide is narrowed, a narrower one widened; each size settles before the
  // next, so layouts really cross the breakpoint and come back.
  const QSize size = rig.window().size();
  rig.resize(size.width() >= 760 ? narrowWindow : wideWindow);
  rig.settle();
  rig.resize(size);
  rig.settle();
}

// A failure while an overlay is open: the preview's Open on a file that has
// gone, or any failure while an offer waits.
void errorOverPreview(ScreenRig& rig) {
  // Auto-accept lets the file arrive without approval, so the received preview with its Open
  // button shows.
  startLingering(rig, true);
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  sender.offer(rig, {test_support::fileEntry(makeFile(rig, QStringLiteral("site-survey.pdf"), 840'000))},
               QStringLiteral("gone"));
  rig.waitFor([&rig] { return rig.showing("received-preview-open"); });
  rig.settle();
  // From here on the host reports the received file as missing, so the click below fails and
  // raises the snack bar over the preview.
  rig.host().answerValue(platform_channel::kReceivedFileExists, embedding::Value(false));
  rig.click(QStringLiteral("received-preview-open"));
  rig.waitFor([&rig] { return rig.showing("qa-snack-bar"); });
  // Four hundred milliseconds on, as in every snack-bar state, so each is drawn at the same point
  // of its appearance.
  rig.advance(std::chrono::milliseconds(400));
}

// A received file that the host could not save for lack of space: the
// error names the cause and the receive folder.
void receiveRefused(ScreenRig& rig) {
  startLingering(rig, true);
  // Registered before the offer, so the first attempt to publish the received file gets this
  // error, whose details carry the no-space marker.
  rig.fixture().host.handle(platform_channel::kPublishReceivedFile,
                            [](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
                              result->error("publish_error", "The received file could not be saved.",
                                            embedding::Value(std::string(platform_channel::kNoSpaceDetails)));
                            });
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  sender.offer(rig, {test_support::fileEntry(makeFile(rig, QStringLiteral("site-survey.pdf"), 840'000))},
               QStringLiteral("refused"));
  rig.waitFor([&rig] { return rig.showing("qa-snack-bar"); });
  rig.advance(std::chrono::milliseconds(400));
}

void errorOverApproval(ScreenRig& rig) {
  // The offer is left waiting in the approval overlay; the failure then comes from opening the
  // receive folder.
  approvalOverlay(rig);
  rig.fixture().answerError(platform_channel::kOpenReceiveFolder);
  // await runs until the controller's call has ended, so the error is reported before the wait for
  // the snack bar.
  test_support::await(rig.controller().openReceiveFolder());
  rig.waitFor([&rig] { return rig.showing("qa-snack-bar"); });
  rig.advance(std::chrono::milliseconds(400));
}

// Three browser uploads, named as they were saved: "what?.txt" as
// what_.txt, and a second IMG_2041.jpg as IMG_2041 (1).jpg.
void previewBrowserUploads(ScreenRig& rig) {
  startLingering(rig, true);
  // The receiver's session comes from the controller; with no session an empty one is used.
  test_support::await(rig.controller().startWebReceiver());
  const WebReceiverSession session = rig.controller().webReceiverSession().value_or(WebReceiverSession());
  const QUrl page(session.url);
  // The token is the query text between the first and second '=', so a query of "token=abc" gives
  // "abc".
  const QByteArray token = page.query().section(QLatin1Char('='), 1).toLatin1();
  for (const char* name : {"what?.txt", "IMG_2041.jpg", "IMG_2041.jpg"}) {
    // Each upload goes to the session's port on loopback with the token, the code and the name;
    // percent-encoding keeps the '?' of "what?.txt" inside the name parameter. The body is 3000
    // bytes of 'x'.
    test_support::httpExchange(quint16(page.port()),
                               test_support::postRequest("/upload?token=" + token + "&code=" + session.code.toLatin1() +
                                                             "&name=" + QUrl::toPercentEncoding(QString::fromUtf8(name)),
                                                         QByteArray(3000, 'x')));
  }
  // Each upload becomes its own received transfer, so three uploads show as three completed ones.
  rig.waitFor([&rig] { return rig.controller().completedIncomingTransfers().size() == 3; });
  rig.waitFor([&rig] { return rig.showing("received-transfer-preview"); });
  rig.settle();
}

// A received text in its dialog.
void clipboardText(ScreenRig& rig, const QString& text) {
  // Auto-accept lets the text arrive and its preview offer the View text button, which is clicked
  // once the preview has settled.
  startLingering(rig, true);
  Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
  sender.offer(rig, {test_support::textEntry(text)}, QStringLiteral("text"));
  rig.waitFor([&rig] { return rig.showing("received-preview-view-text"); });
  rig.settle();
  rig.click(QStringLiteral("received-preview-view-text"));
  rig.settle();
}

QString longText() {
  QStringList lines;
  // Forty numbered lines, so the dialog holds far more text than a single message.
  for (int i = 1; i <= 40; ++i) lines.append(QStringLiteral("%1. A line of the notes from this morning's meeting").arg(i));
  return lines.join(QLatin1Char('\n'));
}

std::function<void(ScreenRig&)> sectionState(const char* section, std::function<void(ScreenRig&)> seedState = {},
                                             std::function<void(ScreenRig&)> then = {}) {
  // The order is fixed: seeding writes the state folder before startOnMainScreen starts the
  // controller, then the section is shown and settled, and only then does the optional step run,
  // with its own settle.
  return [section, seedState, then](ScreenRig& rig) {
    if (seedState) seedState(rig);
    rig.startOnMainScreen();
    showSection(rig, QString::fromUtf8(section));
    rig.settle();
    if (then) {
      then(rig);
      rig.settle();
    }
  };
}

// ---- The camera page, opened from the send-source dialog as on Android

// The page opened on a stand-in set up with `setup`, live unless the
// set-up keeps it from opening; `then` takes it on from there.
std::function<void(ScreenRig&)> cameraPage(std::function<void(camera::StandInSetup&)> setUp,
                                           std::function<void(ScreenRig&)> then = {}) {
  return [setUp, then](ScreenRig& rig) {
    camera::StandInSetup setup;
    if (setUp) setUp(setup);
    standInCamera(rig, setup);
    openCameraFromDialog(rig);
    if (then) then(rig);
  };
}

std::function<void(ScreenRig&)> liveCamera(std::function<void(ScreenRig&)> then = {}) {
  // The page is waited on until its preview runs and settled before `then` acts on it.
  return cameraPage({}, [then](ScreenRig& rig) {
    waitUntilLive(rig);
    rig.settle();
    if (then) then(rig);
  });
}

// The focus mark just placed, its shrink ended.
void focusMark(ScreenRig& rig) {
  // Fractions of the preview: 62% across and 42% down.
  tapPreview(rig, QPointF(0.62, 0.42));
  // Three hundred milliseconds of animation clock let the mark's shrink end before the frame is
  // drawn.
  rig.advance(std::chrono::milliseconds(300));
  rig.waitForFrame();
}

void openCameraOptions(ScreenRig& rig) {
  // Found through shownItem on the camera page, then clicked; the settle lets the options menu
  // open fully.
  rig.click(shownItem(rig, QStringLiteral("camera-options")));
  rig.settle();
}

void blackAndWhite(ScreenRig& rig) {
  openCameraOptions(rig);
  rig.click(QStringLiteral("camera-mode-blackAndWhite"));
  rig.settle();
}

// ---- Long lists: enough rows to scroll, names of one and two lines

QString manyName(int i) {
  // Eight forms cycle by `i % 8`, numbered from 1: i = 0 gives "IMG_1.jpg" and i = 20 gives
  // "backup-21.tar.gz". The long document form is the one that takes two lines.
  static const char* const forms[] = {"IMG_%1.jpg", "Quarterly report %1.pdf", "notes-%1.txt",
                                      "Site survey of the north building with every measurement, part %1.docx",
                                      "backup-%1.tar.gz", "slides %1.pptx", "budget-%1.xlsx", "clip %1.mp4"};
  return QString::fromLatin1(forms[i % 8]).arg(i + 1);
}

// Forty rows go through the eight forms five times; seedManyItems makes them five records of eight
// items.
constexpr int kManyRows = 40;

// The page that scrolls `root`'s content: `root` itself or the first page below it.
QQuickItem* pageIn(QQuickItem* root) {
  // Depth-first: the root when it is a Flickable (a ListView is one), else the first Flickable
  // among its descendants in child order; null when there is none or the root is null.
  if (!root || root->inherits("QQuickFlickable")) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* page = pageIn(child)) return page;
  }
  return nullptr;
}

// The last contentY that still shows content: originY -20, contentHeight 2000 and height 600 give
// 1380, and content shorter than the page gives originY.
qreal pageEnd(QQuickItem* page) {
  return page->property("originY").toReal() + std::max(0.0, page->property("contentHeight").toReal() - page->height());
}

// Half a page at a time from the top until `find` gives an item that shows,
// then that item `offset` below the page's top edge.
void bringUnderTop(ScreenRig& rig, QQuickItem* page, const std::function<QQuickItem*()>& find, qreal offset) {
  // On a null page ASSERT_TRUE records the failure and returns from this function.
  ASSERT_TRUE(page);
  page->setProperty("contentY", page->property("originY"));
  // At most 200 steps of half a page each; once the page reaches its end, further steps stay there
  // until the failure below.
  for (int step = 0; step < 200; ++step) {
    rig.waitForFrame();
    QQuickItem* item = find();
    // A row that exists but is off the view does not count; the search goes on until it shows.
    if (item && ScreenRig::showing(item)) {
      // Found again each round: a list makes its rows anew as it scrolls.
      for (int round = 0; round < 3 && item; ++round) {
        // The row's top in page coordinates: at y = 500 with an offset of 140, contentY grows by
        // 360 and the row sits 140 below the page's top.
        const qreal y = item->mapToItem(page, QPointF(0, 0)).y();
        page->setProperty("contentY", page->property("contentY").toReal() + y - offset);
        rig.waitForFrame();
        item = find();
      }
      return;
    }
    // Clamped at pageEnd, so the page never scrolls past its last row.
    page->setProperty("contentY", std::min(pageEnd(page), page->property("contentY").toReal() + page->height() / 2));
  }
  ADD_FAILURE() << "nothing found to scroll to";
}

// A null page ends the function with a recorded failure.
void scrollPageToEnd(ScreenRig& rig, QQuickItem* page) {
  ASSERT_TRUE(page);
  // The page's height is an estimate until the rows at its end are made.
  for (int round = 0; round < 6; ++round) {
    // Each round scrolls to the end as now estimated and draws a frame, which creates the last
    // rows and corrects the height for the next round.
    page->setProperty("contentY", pageEnd(page));
    rig.waitForFrame();
  }
}

// The many rows scrolled: none, to the row showing `text`, or to the end.
void scrollTo(ScreenRig& rig, QQuickItem* page, Scrolled scrolled, const QString& text) {
  // The top needs neither a scroll nor a settle; middle puts the row with `text` 140 pixels below
  // the page's top; end scrolls to the true end.
  if (scrolled == Scrolled::top) return;
  if (scrolled == Scrolled::middle) bringUnderTop(rig, page, [&rig, text] { return rig.findText(text); }, 140);
  if (scrolled == Scrolled::end) scrollPageToEnd(rig, page);
  rig.settle();
}

// Hundreds of entries are measured, offered or received in a few seconds;
// a loaded machine may take several times as long.
constexpr std::chrono::seconds kManyEntriesLimit{60};

// Three devices with office chosen, then `rows` files dropped and scrolled as asked.
std::function<void(ScreenRig&)> manySelected(int rows, Scrolled scrolled) {
  return [rows, scrolled](ScreenRig& rig) {
    startLingering(rig);
    picturePreviews(rig);
    threeDevices(rig);
    toggleRecipient(rig, QStringLiteral("office"));
    embedding::ValueList dropped;
    for (int i = 0; i < rows; ++i) {
      const QString name = manyName(i);
      // Sizes grow by 7919 bytes a row: row 0 is 1000 bytes and row 39 is 309,841.
      const qint64 size = 1000 + 7919 * i;
      dropped.push_back(embedding::ValueMap{{"path", embedding::Value(makeFile(rig, name, size).toStdString())},
                                            {"name", embedding::Value(name.toStdString())},
                                            {"size", embedding::Value(static_cast<std::int64_t>(size))}});
    }
    // All rows arrive in one filesDropped event, each a map of path, name and size, as a single
    // drop of many files would.
    rig.host().sendEvent("filesDropped", embedding::Value(std::move(dropped)));
    // Hundreds of entries may take long to attach, hence kManyEntriesLimit instead of the default
    // ten seconds.
    rig.waitFor([&rig, rows] { return rig.controller().selectedFiles().size() == rows && !rig.controller().attachingItems(); },
                kManyEntriesLimit);
    rig.settle();
    // The middle target is the name of row rows / 2: with 40 rows, "backup-21.tar.gz".
    scrollTo(rig, shownSection(rig), scrolled, manyName(rows / 2));
  };
}

std::function<void(ScreenRig&)> manyOffered(int rows, Scrolled scrolled) {
  return [rows, scrolled](ScreenRig& rig) {
    startLingering(rig);
    Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
    // Entry 0 is the folder "Survey" and the files that follow lie in it, so the offer has `rows`
    // entries in all and manyName(0) is never used.
    QList<ShareFile> entries = {test_support::folderEntry(QStringLiteral("Survey"))};
    for (int i = 1; i < rows; ++i) {
      const QString name = manyName(i);
      entries.append(test_support::fileEntry(makeFile(rig, name, 500 + 313 * i), QStringLiteral("Survey/") + name));
    }
    // Without auto-accept the offer waits in the approval overlay, whose scrolling page is found
    // by pageIn.
    sender.offer(rig, entries, QStringLiteral("offer"));
    rig.waitFor([&rig] { return rig.showing("incoming-transfer-approval"); }, kManyEntriesLimit);
    rig.settle();
    scrollTo(rig, pageIn(rig.find(QStringLiteral("incoming-transfer-approval"))), scrolled,
             QStringLiteral("Survey/") + manyName(rows / 2));
  };
}

std::function<void(ScreenRig&)> manyReceived(int rows, Scrolled scrolled) {
  return [rows, scrolled](ScreenRig& rig) {
    startLingering(rig, true);
    Device& sender = device(rig, QStringLiteral("Maya’s MacBook"));
    // A small transfer first, completed before the large one, so the preview features the newer
    // transfer of `rows` files.
    sender.offer(rig, {test_support::fileEntry(makeFile(rig, QStringLiteral("notes.txt"), 5'200))},
                 QStringLiteral("earlier"));
    rig.waitFor([&rig] { return rig.controller().completedIncomingTransfers().size() == 1; });
    QList<ShareFile> entries;
    // Sizes of 400 + 97 i bytes: row 0 is 400 and row 39 is 4,183.
    for (int i = 0; i < rows; ++i) entries.append(test_support::fileEntry(makeFile(rig, manyName(i), 400 + 97 * i)));
    sender.offer(rig, entries, QStringLiteral("newer"));
    rig.waitFor([&rig] { return rig.controller().completedIncomingTransfers().size() == 2; }, kManyEntriesLimit);
    rig.settle();
    scrollTo(rig, pageIn(rig.find(QStringLiteral("received-transfer-preview"))), scrolled, manyName(rows / 2));
  };
}

void seedManyRecords(ScreenRig& rig, int rows) {
  answerPreviews(rig);
  QList<TransferRecord> history;
  for (int i = 0; i < rows; ++i) {
    // One row in three is received (i % 3 == 1); failed when i % 7 == 3, otherwise cancelled when
    // i % 11 == 5, otherwise complete. Row 3 is a failed send, row 5 a cancelled send, row 1 a
    // complete receipt.
    const bool received = i % 3 == 1;
    // Peers alternate by odd and even i, and each row starts 1.5 hours (5400 s) before the one
    // above it, from 600 s ago.
    RecordSpec spec{.id = QStringLiteral("r%1").arg(i),
                    .direction = received ? TransferDirection::received : TransferDirection::sent,
                    .state = i % 7 == 3 ? TransferState::failed : i % 11 == 5 ? TransferState::cancelled
                                                                              : TransferState::complete,
                    .peerName = i % 2 ? QStringLiteral("Office PC") : QStringLiteral("Studio Mac"),
                    .files = {manyName(i)},
                    .totalBytes = 1000 + 7919 * i,
                    .startedSecondsAgo = 600 + 5400 * i};
    // Only complete received records get an item in the receive folder, so failed or cancelled
    // receipts name no file.
    if (received && spec.state == TransferState::complete) spec.receivedFiles = {receivedFile(rig, manyName(i), 1000 + 7919 * i)};
    history.append(makeRecord(rig, spec));
  }
  seed(rig, history);
}

void seedManyItems(ScreenRig& rig, int rows) {
  answerPreviews(rig);
  QList<TransferRecord> history;
  // Whole batches of eight only: 40 rows make five records, and rows beyond the last multiple of
  // eight are left out.
  for (int record = 0; record < rows / 8; ++record) {
    QList<ReceivedFile> files;
    QStringList names;
    for (int i = record * 8; i < record * 8 + 8; ++i) {
      files.append(receivedFile(rig, manyName(i), 1000 + 7919 * i));
      names.append(manyName(i));
    }
    // Each batch starts 26 hours before the one above it, from 900 s ago, so batches fall on
    // different days.
    history.append(makeRecord(rig, {.id = QStringLiteral("batch%1").arg(record), .direction = TransferDirection::received,
                                    .peerName = QStringLiteral("Office PC"), .files = names, .totalBytes = 8 * 1000,
                                    .startedSecondsAgo = 900 + 26 * kHour * record, .receivedFiles = files}));
  }
  seed(rig, history);
}

std::function<void(ScreenRig&)> manyInSection(const char* section, void (*seedState)(ScreenRig&, int), int rows,
                                              Scrolled scrolled) {
  // The same order as sectionState: seed, start, show the section, settle, then scroll to the
  // asked position.
  return [=](ScreenRig& rig) {
    seedState(rig, rows);
    rig.startOnMainScreen();
    showSection(rig, QString::fromUtf8(section));
    rig.settle();
    scrollTo(rig, shownSection(rig), scrolled, manyName(rows / 2));
  };
}

}  // namespace

std::function<void(ScreenRig&)> longList(LongList list, int rows, Scrolled scrolled) {
  // The selection and the two overlays have set-ups of their own; history and items seed the
  // activity and files sections.
  switch (list) {
    case LongList::selection: return manySelected(rows, scrolled);
    case LongList::offer: return manyOffered(rows, scrolled);
    case LongList::preview: return manyReceived(rows, scrolled);
    case LongList::history: return manyInSection("activity", seedManyRecords, rows, scrolled);
    case LongList::items: return manyInSection("files", seedManyItems, rows, scrolled);
  }
  // Reached only for a value outside the enum, which gives an empty function.
  return {};
}

QString longListEntry(LongList list, int i) {
  // Matches manyOffered: the offer's entry 0 is the folder "Survey" and every other entry carries
  // the "Survey/" prefix; all other lists use the bare name.
  return list == LongList::offer ? (i == 0 ? QStringLiteral("Survey") : QStringLiteral("Survey/") + manyName(i)) : manyName(i);
}

QQuickItem* longListPage(ScreenRig& rig, LongList list) {
  // The overlays scroll a page inside them; the selection, history and items scroll the shown
  // section.
  switch (list) {
    case LongList::offer: return pageIn(rig.find(QStringLiteral("incoming-transfer-approval")));
    case LongList::preview: return pageIn(rig.find(QStringLiteral("received-transfer-preview")));
    default: return shownSection(rig);
  }
}

void scrollLongListToEnd(ScreenRig& rig, LongList list) { scrollPageToEnd(rig, longListPage(rig, list)); }

const std::vector<ScreenState>& screenStates() {
  // Built once, on the first call, and shared by every later one. Each entry is a name, the window
  // sizes it is drawn at and its set-up; an optional fourth value is set on a few.
  static const std::vector<ScreenState> states = {
      {"splash-start", {wideWindow, narrowWindow}, splashAt(0.0)},
      {"splash-swell", {wideWindow, narrowWindow}, splashAt(0.5)},
      {"splash-fade", {wideWindow, narrowWindow}, splashAt(0.88)},
      {"main-empty", {wideWindow, narrowWindow}, [](ScreenRig& rig) { rig.startOnMainScreen(); }, true},
      {"main-drop-overlay", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         rig.startOnMainScreen();
         // The host announcing an active drag is what brings up the drop-zone overlay; no file is
         // dropped.
         rig.host().sendEvent("dragActiveChanged", embedding::Value(true));
         rig.waitFor([&rig] { return rig.showing("macos-dropzone-overlay"); });
         rig.settle();
       }},
      {"main-error-snack-bar", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         rig.startOnMainScreen();
         // The host's next answer to opening the receive folder is an error, which the controller
         // shows as a snack bar.
         rig.fixture().answerError("openReceiveFolder");
         test_support::await(rig.controller().openReceiveFolder());
         rig.waitFor([&rig] { return rig.showing("qa-snack-bar"); });
         rig.advance(std::chrono::milliseconds(400));
       }},
      {"icon-sheet", {wideWindow}, element(kIconSheet)},
      {"element-panel", {wideWindow, narrowWindow}, element(R"(
          Panel { width: parent.width; padding: 18
                  contentItem: ThemedText { role: KestrovaneTheme.largeBody; text: "A panel with an inner padding of 18" } })")},
      {"element-page-heading", {wideWindow, narrowWindow}, element(R"(
          Column { width: parent.width; spacing: 0
            PageHeading { width: parent.width; wide: stage.parent.wide; title: "Received items"; subtitle: "Files received from your devices" }
            PageHeading { width: parent.width; wide: stage.parent.wide; title: "Recent activity"; subtitle: "Transfers shared by your devices"
              companion: Component { ThemedText { role: TextRole { color: KestrovaneTheme.mutedGrey; size: 13; weight: 600 } text: "12 transfers" } }
              lead: Component { IconSlot { width: 20; height: 20; icon: TablerIconData.history; iconSize: 16 } }
              action: Component { HeaderIconButton { tooltip: "Clear transfer history"; iconData: TablerIconData.trash; iconColor: KestrovaneTheme.dangerRed; pressAction: function() {} } } }
          })")},
      {"element-empty-state", {wideWindow, narrowWindow}, element(R"(
          Panel { width: parent.width
            contentItem: EmptyState { wide: stage.parent.wide; icon: TablerIconData.transfer; title: "No transfer activity"
                                      message: "Your sent and received transfers will appear here." } })")},
      {"element-header-icon-button", {wideWindow, narrowWindow}, element(R"(
          Row { spacing: 16
            HeaderIconButton { tooltip: "Open folder"; iconData: TablerIconData.folderOpen; pressAction: function() {} }
            HeaderIconButton { tooltip: "Clear received list"; iconData: TablerIconData.trash; iconColor: KestrovaneTheme.dangerRed }
          })")},
      {"element-brand-mark", {wideWindow, narrowWindow}, element(R"(
          Row { spacing: 8
            BrandMark {}
            ThemedText { anchors.verticalCenter: parent.verticalCenter; role: KestrovaneTheme.largeTitle; font.weight: 700; text: "Kestrovane" }
          })")},
      {"element-loading-state", {wideWindow, narrowWindow}, element(R"(
          Panel { width: parent.width; contentItem: LoadingState {} })")},
      {"element-icon-slot", {wideWindow, narrowWindow}, element(R"(
          Row { spacing: 12
            IconSlot { width: 38; height: 38; icon: TablerIconData.wifi; iconSize: 19
                       Rectangle { anchors.fill: parent; color: "transparent"; border.color: KestrovaneTheme.lineGrey } }
            IconSlot { width: 44; height: 44; icon: TablerIconData.deviceDesktop; iconSize: 22; iconColor: KestrovaneTheme.secondaryGrey
                       Rectangle { anchors.fill: parent; color: "transparent"; border.color: KestrovaneTheme.lineGrey } }
          })")},
      {"element-buttons", {wideWindow, narrowWindow}, element(R"(
          Column { spacing: 14
            Row { spacing: 12
              FilledButton { text: "Send" ; iconData: TablerIconData.send }
              OutlinedButton { text: "Add files"; iconData: TablerIconData.file }
              TextButton { text: "Done" } }
            Row { spacing: 12
              FilledButton { text: "Send"; enabled: false }
              OutlinedButton { text: "Add files"; enabled: false }
              TextButton { text: "Done"; enabled: false } }
          })")},
      // Nearby, the send panel, the cards and the overlays.
      {"nearby-devices", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         startLingering(rig);
         threeDevices(rig);
         // Office chosen, so one of the three cards shows as a recipient.
         toggleRecipient(rig, QStringLiteral("office"));
         rig.settle();
       }},
      {"nearby-devices-many", {wideWindow, narrowWindow}, manyDevices(0)},
      {"nearby-devices-many-middle", {wideWindow, narrowWindow}, manyDevices(0.5)},
      {"nearby-devices-many-end", {wideWindow, narrowWindow}, manyDevices(1)},
      {"nearby-send-source-dialog", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         startLingering(rig);
         threeDevices(rig);
         // Clicked with nothing selected, which opens the send-source dialog.
         rig.click(QStringLiteral("qa-device-studio"));
         rig.settle();
       }},
      {"nearby-selection", {wideWindow, narrowWindow}, nearbySelection, true},
      {"nearby-cards", {wideWindow, narrowWindow}, nearbyCards},
      {"approval-overlay", {wideWindow, narrowWindow}, approvalOverlay},
      {"nearby-disguised-names", {wideWindow, narrowWindow}, nearbyDisguisedNames},
      {"approval-disguised-names", {wideWindow, narrowWindow}, approvalDisguisedNames},
      {"preview-image", {wideWindow, narrowWindow}, previewImage},
      {"preview-list", {wideWindow, narrowWindow}, previewList},
      {"preview-browser-uploads", {wideWindow, narrowWindow}, previewBrowserUploads},
      {"preview-clipboard-text", {wideWindow, narrowWindow},
       [](ScreenRig& rig) { clipboardText(rig, QStringLiteral("Meet at the north entrance at ten.\nBring the keys.")); }},
      {"preview-clipboard-text-long", {wideWindow, narrowWindow}, [](ScreenRig& rig) { clipboardText(rig, longText()); }},
      {"preview-clipboard-text-menu", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         clipboardText(rig, QStringLiteral("Meet at the north entrance at ten.\nBring the keys."));
         // Characters 0 to 24 are selected first, so the context menu opened by the right-click
         // has a selection to act on.
         QMetaObject::invokeMethod(rig.find(QStringLiteral("clipboard-text-dialog-content")), "select", Q_ARG(int, 0),
                                   Q_ARG(int, 24));
         rig.rightClick(QStringLiteral("clipboard-text-dialog-content"));
         rig.settle();
       }},
      {"nearby-selection-many", {wideWindow, narrowWindow}, manySelected(kManyRows, Scrolled::top)},
      {"nearby-selection-many-middle", {wideWindow, narrowWindow}, manySelected(kManyRows, Scrolled::middle)},
      {"nearby-selection-many-end", {wideWindow, narrowWindow}, manySelected(kManyRows, Scrolled::end)},
      {"approval-overlay-many", {wideWindow, narrowWindow}, manyOffered(kManyRows, Scrolled::top)},
      {"approval-overlay-many-middle", {wideWindow, narrowWindow}, manyOffered(kManyRows, Scrolled::middle)},
      {"approval-overlay-many-end", {wideWindow, narrowWindow}, manyOffered(kManyRows, Scrolled::end)},
      {"preview-list-many", {wideWindow, narrowWindow}, manyReceived(kManyRows, Scrolled::top)},
      {"preview-list-many-middle", {wideWindow, narrowWindow}, manyReceived(kManyRows, Scrolled::middle)},
      {"preview-list-many-end", {wideWindow, narrowWindow}, manyReceived(kManyRows, Scrolled::end)},
      {"main-error-over-preview", {wideWindow, narrowWindow}, errorOverPreview},
      {"main-error-over-approval", {wideWindow, narrowWindow}, errorOverApproval},
      {"main-error-receive-refused", {wideWindow, narrowWindow}, receiveRefused},

      // The ways to the camera as on Android, and the camera page.
      {"nearby-send-source-dialog-android", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         startLingering(rig);
         // The theme's platform switches to android, so the dialog offers the ways to the camera
         // as on Android.
         rig.setPlatform(QStringLiteral("android"));
         threeDevices(rig);
         rig.click(QStringLiteral("qa-device-studio"));
         rig.settle();
       }},
      {"nearby-selection-android", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         rig.setPlatform(QStringLiteral("android"));
         nearbySelection(rig);
         scrollToEnd(rig);  // the action bar with the photo button
         rig.settle();
       }},
      {"camera-starting", {narrowWindow, wideWindow},
       [](ScreenRig& rig) {
         standInCamera(rig).hold(camera::StandInCameraSystem::Step::initialise);
         openCameraFromDialog(rig);
       }},
      {"camera-error", {narrowWindow, wideWindow},
       cameraPage([](camera::StandInSetup& setup) { setup.initialiseError = camera::CameraError(camera::kAccessDenied); })},
      {"camera-live", {narrowWindow, wideWindow}, liveCamera(focusMark)},
      {"camera-zoomed", {narrowWindow, wideWindow},
       liveCamera([](ScreenRig& rig) {
         // setZoom is called on the page's camera state directly, at 2.5.
         QMetaObject::invokeMethod(cameraState(rig), "setZoom", Q_ARG(qreal, 2.5));
         rig.settle();
       })},
      {"camera-options-menu", {narrowWindow, wideWindow}, liveCamera(openCameraOptions)},
      {"camera-black-and-white", {narrowWindow, wideWindow}, liveCamera(blackAndWhite)},
      {"camera-capture-flash", {narrowWindow, wideWindow},
       liveCamera([](ScreenRig& rig) {
         // The flash starts as the photo is taken and the review opens:
         // a moment into it, over the photo.
         captureToReview(rig);
         // Sixty-four milliseconds are four of advance's 16 ms frames.
         rig.advance(std::chrono::milliseconds(64));
         rig.waitForFrame();
       })},
      {"camera-review", {narrowWindow, wideWindow},
       liveCamera([](ScreenRig& rig) {
         captureToReview(rig);
         rig.settle();
       })},

      // Activity, Files, Settings, About and the changelog.
      {"activity-empty", {wideWindow, narrowWindow}, sectionState("activity")},
      {"activity-history", {wideWindow, narrowWindow}, sectionState("activity", seedHistory)},
      {"activity-sent-card", {wideWindow, narrowWindow},
       [](ScreenRig& rig) {
         // A transfer sent in this session, its card kept for the picture.
         test_support::TransferPeer receiver(QStringLiteral("Office PC"));
         // The receiver listens on loopback and is turned into a nearby peer at transfer version 6
         // with the id "office".
         receiver.listen();
         NearbyPeer to = receiver.asNearbyPeer(6);
         to.id = QStringLiteral("office");
         const TransferRecord sending = makeRecord(rig, {.id = QStringLiteral("sending"), .state = TransferState::waiting,
                                                         .peerName = QStringLiteral("Office PC"),
                                                         .files = {QStringLiteral("a.bin")}, .totalBytes = 48'000});
         const QList<ShareFile> entries = {test_support::fileEntry(
             test_support::makeFile(rig.fixture().folder.filePath(QStringLiteral("a.bin")), 48'000))};
         // The waiting record is queued as pending to that peer with one 48,000-byte file, so the
         // controller sends it to the listening receiver once it starts.
         seed(rig,
              {sending, makeRecord(rig, {.id = QStringLiteral("older"), .peerName = QStringLiteral("Office PC"),
                                         .startedSecondsAgo = 3 * 24 * kHour})},
              {queueEntry(sending, QueuedTransferStatus::pending, to, entries)});
         // A completed card's lifetime of five minutes keeps the success card on the activity
         // section long enough to be drawn.
         rig.startOnMainScreen([](ControllerEnvironment& environment) {
           environment.timings.completedCardLifetime = std::chrono::minutes(5);
         });
         showSection(rig, QStringLiteral("activity"));
         // The card's key carries the record's id, so this wait holds once the queued send has
         // succeeded.
         rig.waitFor([&rig] { return rig.showing(QStringLiteral("outgoing-transfer-success-sending")); });
         rig.settle();
       }},
      {"activity-history-crossed", {wideWindow, narrowWindow}, sectionState("activity", seedHistory, crossTheBreakpoint)},
      {"activity-filter-menu", {wideWindow, narrowWindow},
       sectionState("activity", seedHistory, [](ScreenRig& rig) { rig.click(QStringLiteral("history-filter")); })},
      {"activity-filter-sent", {wideWindow, narrowWindow},
       sectionState("activity", seedHistory,
                    [](ScreenRig& rig) {
                      rig.click(QStringLiteral("history-filter"));
                      // A frame between the clicks lays out the popup, so the second click lands
                      // on the option.
                      rig.waitForFrame();
                      rig.click(QStringLiteral("history-filter-option-sent"));
                    })},
      {"activity-clear-confirmation", {wideWindow, narrowWindow},
       sectionState("activity", seedHistory, [](ScreenRig& rig) { rig.click(QStringLiteral("history-clear-shell")); })},
      {"activity-history-many", {wideWindow, narrowWindow}, manyInSection("activity", seedManyRecords, kManyRows, Scrolled::top)},
      {"activity-history-many-middle", {wideWindow, narrowWindow},
       manyInSection("activity", seedManyRecords, kManyRows, Scrolled::middle)},
      {"activity-history-many-end", {wideWindow, narrowWindow}, manyInSection("activity", seedManyRecords, kManyRows, Scrolled::end)},
      {"files-empty", {wideWindow, narrowWindow}, sectionState("files")},
      {"files-items", {wideWindow, narrowWindow}, sectionState("files", seedHistory)},
      {"files-items-crossed", {wideWindow, narrowWindow}, sectionState("files", seedHistory, crossTheBreakpoint)},
      {"files-items-many", {wideWindow, narrowWindow}, manyInSection("files", seedManyItems, kManyRows, Scrolled::top)},
      {"files-items-many-middle", {wideWindow, narrowWindow}, manyInSection("files", seedManyItems, kManyRows, Scrolled::middle)},
      {"files-items-many-end", {wideWindow, narrowWindow}, manyInSection("files", seedManyItems, kManyRows, Scrolled::end)},
      {"files-clear-confirmation", {wideWindow, narrowWindow},
       sectionState("files", seedHistory, [](ScreenRig& rig) { rig.click(QStringLiteral("clear-received-items")); })},
      {"settings", {wideWindow, narrowWindow}, sectionState("settings"), true},
      {"settings-device-name-dialog", {wideWindow, narrowWindow},
       sectionState("settings", {},
                    [](ScreenRig& rig) {
                      rig.click(QStringLiteral("qa-device-name-setting"));
                      rig.settle();
                      // The field is cleared and given only spaces before saving, so the dialog
                      // shows what happens to a blank name.
                      rig.pressKey(Qt::Key_Delete);
                      rig.type(QStringLiteral("   "));
                      rig.click(QStringLiteral("qa-text-setting-save"));
                    })},
      {"settings-receive-folder-dialog", {wideWindow, narrowWindow},
       sectionState("settings", {}, [](ScreenRig& rig) { rig.click(QStringLiteral("qa-receive-folder-setting")); })},
      {"settings-receive-folder-refused", {wideWindow, narrowWindow},
       sectionState("settings", {},
                    [](ScreenRig& rig) {
                      rig.click(QStringLiteral("qa-receive-folder-setting"));
                      rig.settle();
                      // A name that the setting refuses, as the state's name has it, saved so the
                      // refusal shows.
                      rig.type(QStringLiteral("CON"));
                      rig.click(QStringLiteral("qa-text-setting-save"));
                    })},
      {"settings-device-name-typed", {wideWindow, narrowWindow},
       sectionState("settings", {},
                    [](ScreenRig& rig) {
                      rig.click(QStringLiteral("qa-device-name-setting"));
                      rig.type(QStringLiteral("Studio laptop"));
                    })},
      {"settings-crossed", {wideWindow, narrowWindow}, sectionState("settings", {}, crossTheBreakpoint)},
      {"settings-browser-receiver", {wideWindow, narrowWindow}, sectionState("settings", {}, startBrowserReceiver)},
      {"settings-copy-button-hover", {wideWindow, narrowWindow},
       sectionState("settings", {},
                    [](ScreenRig& rig) {
                      startBrowserReceiver(rig);
                      // The address button is hovered while the code button takes focus as if by
                      // Tab, so both its hover state and a focus mark are drawn at once.
                      rig.hover(QStringLiteral("copy-web-receiver-address"));
                      QMetaObject::invokeMethod(rig.find(QStringLiteral("copy-web-receiver-code")), "forceActiveFocus",
                                                Q_ARG(Qt::FocusReason, Qt::TabFocusReason));
                    })},
      {"about", {wideWindow, narrowWindow}, sectionState("about")},
      {"changelog", {wideWindow, narrowWindow},
       sectionState("about", {}, [](ScreenRig& rig) { rig.click(QStringLiteral("app-changelog-link")); })},
  };
  return states;
}

int walkTabStops(ScreenRig& rig, const std::function<void(int stop, QQuickItem* focused)>& atStop, int limit) {
  // The pointer rests off the controls, so no tooltip covers a stop.
  QTest::mouseMove(&rig.window(), QPoint(0, rig.window().height() / 2));
  // The first stop is remembered so that the walk can tell when focus has gone all the way round.
  QQuickItem* first = nullptr;
  // Up to limit + 1 presses: the extra one can find the first stop again after `limit` stops.
  for (int stop = 1; stop <= limit + 1; ++stop) {
    rig.pressKey(Qt::Key_Tab);
    rig.settle();
    QQuickItem* focused = rig.window().activeFocusItem();
    // With five stops, presses 1 to 5 reach atStop and press 6 finds the first again, so the
    // result is 5; atStop does not see the repeat. When nothing takes focus, the null at stop 2
    // equals the first and the result is 1.
    if (stop > 1 && focused == first) return stop - 1;
    if (stop == 1) first = focused;
    atStop(stop, focused);
  }
  // Focus did not come back to the first stop within `limit` presses.
  return -1;
}

}  // namespace screen_testing
