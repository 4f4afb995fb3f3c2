/*
 * Draws the tray status popup and places it beside the tray icon. StatusWindow holds the last
 * DesktopStatus: SetStatus stores it and schedules a repaint, and Place sizes the window from it,
 * puts it near the icon on the nearest screen and shows it. paintEvent hands the status to
 * PaintStatusWindow, which draws the header, the active transfer, the recent list or an empty
 * notice, and the bottom band, all in device pixels through Canvas. The two real buttons are laid
 * over that band by LayOutButtons, and the window hides itself when it loses focus or is closed.
 */
#include "shell/status_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace shell {
namespace {

const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);
const QColor kAccent(0x25, 0x63, 0xEB);
const QColor kBar(0x15, 0x5E, 0xEF);
const QColor kLine(0xE2, 0xE8, 0xF0);
const QColor kBand(0xF8, 0xFA, 0xFC);
const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kSlate(0x94, 0xA3, 0xB8);
const QColor kRed(0xDC, 0x26, 0x26);

// Section heights in DIPs, which StatusWindowHeight adds up: with an active transfer and two
// recent ones the total is 52 + 92 + 24 + 96 + 82 = 346.
constexpr int kHeaderHeight = 52;
constexpr int kActiveHeight = 92;
constexpr int kRecentHeadingHeight = 24;
constexpr int kRecentRowHeight = 48;
constexpr int kEmptyHeight = 54;
constexpr int kBandHeight = 82;
constexpr int kMargin = 12;

// Rounds half away from zero, with a 64-bit product so that large inputs do not overflow:
// MulDiv(5, 3, 2) = 8 and MulDiv(-5, 3, 2) = -8. The denominator must be positive.
int MulDiv(int number, int numerator, int denominator) {
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

// Any other key, including an empty one, gets the accent colour.
QColor StateDotColour(const QString& stateKey) {
  if (stateKey == QLatin1String("complete")) return kGreen;
  if (stateKey == QLatin1String("failed")) return kRed;
  if (stateKey == QLatin1String("cancelled")) return kSlate;
  return kAccent;
}

// Draws in device pixels; DIP lengths are converted one by one.
class Canvas {
 public:
  // right is computed through Px, which reads dpi, so dpi must stay declared before right among
  // the members.
  Canvas(QPainter& painter, int dpi, QSize pixels)
      : painter(painter),
        dpi(dpi),
        width(pixels.width()),
        height(pixels.height()),
        right(pixels.width() - Px(kMargin)),
        family(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()) {}

  int Px(int dips) const { return ScaleDips(dips, dpi); }

  void Fill(int left, int top, int rightEdge, int bottom, const QColor& colour) {
    painter.fillRect(QRect(left, top, rightEdge - left, bottom - top), colour);
  }

  // One line, vertically centred, cut with an ellipsis at the right.
  void Text(const QString& text, int left, int top, int rightEdge, int bottom, int points, int weight,
            const QColor& colour) {
    QFont font(family);
    // Points become pixels at 72 points per inch, with a floor of 1 pixel: 9 points at 144 dpi
    // gives 18 px.
    font.setPixelSize(std::max(1, MulDiv(points, dpi, 72)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    painter.setFont(font);
    painter.setPen(colour);
    const QRect box(left, top, rightEdge - left, bottom - top);
    // The text is elided using metrics for the painter's device, so the cut matches the pixels
    // actually drawn.
    const QString shown = QFontMetrics(font, painter.device()).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }

  void Separator(int y) { Fill(Px(kMargin), y, width - Px(kMargin), y + 1, kLine); }

  // x and the size are given in DIPs and converted here, while y is already in device pixels, as
  // every caller passes it through Px.
  void Dot(int xDips, int y, const QColor& colour, int sizeDips) {
    const int left = Px(xDips);
    const int size = Px(sizeDips);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(left, y, size, size));
    painter.restore();
  }

  QPainter& painter;
  const int dpi;
  const int width;
  const int height;
  const int right;
  const QString family;
};

// The filled share of a track `width` pixels wide; a progress outside 0..1
// (or not a number) is held to the nearer end.
int FilledWidth(double progress, int width) {
  // The negated test also catches NaN, which fails every comparison. For example, 0.5 on a
  // 301-pixel track fills 150 pixels.
  if (!(progress > 0)) return 0;
  return static_cast<int>(std::trunc(std::min(progress, 1.0) * width));
}

// t is the section's top in device pixels; the offsets inside it are DIPs within kActiveHeight,
// with a 4-DIP bar at 64 to 68.
void PaintActive(Canvas& c, const ShellTransferItem& active, int t) {
  c.Text(QStringLiteral("Active transfer"), c.Px(12), t + c.Px(6), c.right, t + c.Px(26), 8, 600, kAccent);
  c.Text(active.title, c.Px(12), t + c.Px(23), c.right, t + c.Px(45), 9, 600, kInk);
  c.Text(active.item, c.Px(12), t + c.Px(41), c.right, t + c.Px(60), 8, 400, kMuted);
  const int left = c.Px(12);
  c.Fill(left, t + c.Px(64), c.right, t + c.Px(68), kLine);
  c.Fill(left, t + c.Px(64), left + FilledWidth(active.progress, c.right - left), t + c.Px(68), kBar);
  c.Text(active.progressLabel, c.Px(12), t + c.Px(70), c.right, t + c.Px(89), 8, 400, kMuted);
}

void PaintRecent(Canvas& c, const std::vector<ShellTransferItem>& recent, int t) {
  c.Text(QStringLiteral("Recent"), c.Px(12), t + c.Px(2), c.right, t + c.Px(23), 8, 600, kMuted);
  // Rows start below the heading, and each one is kRecentRowHeight tall, matching
  // StatusWindowHeight.
  int r = t + c.Px(kRecentHeadingHeight);
  for (const ShellTransferItem& item : recent) {
    c.Dot(14, r + c.Px(20), StateDotColour(item.stateKey), 6);
    c.Text(item.title, c.Px(30), r + c.Px(2), c.right, r + c.Px(25), 9, 500, kInk);
    c.Text(item.item + QStringLiteral("  \u00B7  ") + item.progressLabel, c.Px(30), r + c.Px(21), c.right,
           r + c.Px(44), 8, 400, kMuted);
    r += c.Px(kRecentRowHeight);
  }
}

// The first screen that overlaps the area wins outright; otherwise the screen with the smallest
// squared gap wins, in 64 bits. An area 30 px to the left of a screen that it overlaps vertically
// scores 900.
QScreen* NearestScreen(const QRect& area) {
  QScreen* nearest = QGuiApplication::primaryScreen();
  qint64 best = std::numeric_limits<qint64>::max();
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    if (g.intersects(area)) return screen;
    const qint64 dx = std::max({0, g.left() - area.right(), area.left() - g.right()});
    const qint64 dy = std::max({0, g.top() - area.bottom(), area.top() - g.bottom()});
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = screen;
    }
  }
  return nearest;
}

}  // namespace

int ScaleDips(int dips, int dpi) { return MulDiv(dips, dpi, kBaseDpi); }

int StatusWindowHeight(const DesktopStatus& status) {
  const int n = static_cast<int>(status.recentTransfers.size());
  const int active = status.activeTransfer ? kActiveHeight : 0;
  // With recent transfers, the heading and rows take the middle. Without them, an active transfer
  // takes no extra room, and when there is neither, the empty notice takes kEmptyHeight.
  const int middle = n > 0 ? kRecentHeadingHeight + kRecentRowHeight * n : (active > 0 ? 0 : kEmptyHeight);
  return kHeaderHeight + active + middle + kBandHeight;
}

void PaintStatusWindow(QPainter& painter, const DesktopStatus& status, int dpi, QSize pixels) {
  Canvas c(painter, dpi, pixels);
  c.Fill(0, 0, c.width, c.height, Qt::white);
  c.Dot(14, c.Px(22), status.visible ? kGreen : kSlate, 7);
  c.Text(QString::fromLatin1(kProductName), c.Px(30), c.Px(5), c.right, c.Px(29), 10, 600, kInk);
  c.Text(status.visible ? QStringLiteral("Available to nearby devices") : QStringLiteral("Visibility is turned off"),
         c.Px(30), c.Px(24), c.right, c.Px(47), 8, 400, kMuted);
  const int header = c.Px(kHeaderHeight);
  c.Separator(header);

  // t follows the top of the next section down the window.
  int t = header;
  if (status.activeTransfer) {
    PaintActive(c, *status.activeTransfer, t);
    if (!status.recentTransfers.empty()) {
      c.Separator(t + c.Px(kActiveHeight));
    }
    t += c.Px(kActiveHeight);
  }
  if (!status.recentTransfers.empty()) {
    PaintRecent(c, status.recentTransfers, t);
  } else if (!status.activeTransfer) {
    c.Text(QStringLiteral("No recent transfers"), c.Px(12), t + c.Px(7), c.right, t + c.Px(31), 9, 500, kInk);
    c.Text(QStringLiteral("New transfers will appear here."), c.Px(12), t + c.Px(26), c.right, t + c.Px(49), 8, 400,
           kMuted);
  }

  // The band hangs from the bottom, as LayOutButtons measures it, so the buttons land inside it.
  const int band = c.height - c.Px(kBandHeight);
  c.Fill(0, band, c.width, c.height, kBand);
  c.Separator(band);
  // The line at 41 DIPs falls between the open button (6 to 36) and the quit button (46 to 76).
  c.Separator(band + c.Px(41));
  // A frame in the line colour: a frameless window gets none from the window
  // manager.
  painter.save();
  painter.setPen(kLine);
  painter.setBrush(Qt::NoBrush);
  // Width and height minus one keep the right and bottom edges of the frame inside the window.
  painter.drawRect(QRect(0, 0, c.width - 1, c.height - 1));
  painter.restore();
}

QPoint StatusWindowOrigin(const QRect& icon, const QRect& work, QSize size, int gap) {
  // Right and bottom edges as exclusive coordinates.
  const int workRight = work.x() + work.width();
  const int workBottom = work.y() + work.height();
  const int iconRight = icon.x() + icon.width();
  const int iconBottom = icon.y() + icon.height();
  // The window's right edge lines up with the icon's, held inside the work area. If the window is
  // wider than the work area, its left edge wins. For example, with a work area of 0..1920, an
  // icon ending at 1900 and a width of 360, x is 1540.
  const int x = std::max(work.x(), std::min(workRight - size.width(), iconRight - size.width()));
  int y = icon.y() - gap - size.height();
  // Above the icon when it fits; otherwise below it, pulled up so that it stays above the bottom
  // of the work area.
  if (y < work.y()) {
    y = std::min(workBottom - size.height(), iconBottom + gap);
  }
  return QPoint(x, y);
}

StatusWindow::StatusWindow(std::function<void()> open, std::function<void()> quit)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      openButton_(new QPushButton(QString::fromLatin1(kOpenCommandText), this)),
      quitButton_(new QPushButton(QString::fromLatin1(kQuitCommandText), this)),
      open_(std::move(open)),
      quit_(std::move(quit)) {
  setWindowTitle(QString::fromLatin1(kProductName));
  // The paint fills every pixel, starting with the white fill, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A default status has no transfers, so the first height is 52 + 54 + 82 = 188.
  resize(kStatusWindowWidth, StatusWindowHeight(status_));
  LayOutButtons();
  connect(openButton_, &QPushButton::clicked, this, [this] {
    if (open_) open_();
  });
  connect(quitButton_, &QPushButton::clicked, this, [this] {
    // The window is hidden before the quit callback runs.
    hide();
    if (quit_) quit_();
  });
}

void StatusWindow::SetStatus(const DesktopStatus& status) {
  status_ = status;
  // The window's height follows a new status only at the next Place; here it is only repainted.
  update();
}

void StatusWindow::Place(const QRect& icon) {
  // Without an icon rectangle, a 1×1 anchor at the cursor stands in for it.
  const QRect anchor = icon.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : icon;
  QScreen* screen = NearestScreen(anchor);
  // With no screen at all, the work area shrinks to the anchor's point, so the window is placed at
  // that point.
  const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1, 1));
  const QSize size(kStatusWindowWidth, StatusWindowHeight(status_));
  setGeometry(QRect(StatusWindowOrigin(anchor, work, size, 8), size));
  LayOutButtons();
  show();
  raise();
  activateWindow();
}

void StatusWindow::LayOutButtons() {
  // Widget coordinates are logical pixels, the same units the painting treats as DIPs.
  const int band = height() - kBandHeight;
  openButton_->setGeometry(kMargin, band + 6, width() - 2 * kMargin, 30);
  quitButton_->setGeometry(kMargin, band + 46, width() - 2 * kMargin, 30);
}

bool StatusWindow::event(QEvent* event) {
  switch (event->type()) {
    // Clicking anywhere outside the window deactivates it, which dismisses it.
    case QEvent::WindowDeactivate:
      hide();
      return true;
    case QEvent::Close:
      // Closing only hides it; it lives as long as the host state.
      event->ignore();
      hide();
      return true;
    default:
      return QWidget::event(event);
  }
}

void StatusWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  // Painted in device pixels, as the layout's lengths are given.
  painter.scale(1 / ratio, 1 / ratio);
  const int dpi = qRound(kBaseDpi * ratio);
  // The size is scaled from logical to device pixels: a 360-wide window at ratio 2 gets a dpi of
  // twice kBaseDpi and 720 device pixels of width.
  PaintStatusWindow(painter, status_, dpi, QSize(ScaleDips(width(), dpi), ScaleDips(height(), dpi)));
}

}  // namespace shell
