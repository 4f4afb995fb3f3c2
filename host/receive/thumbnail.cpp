#include "receive/thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace receive {

namespace {

constexpr int kSmallestSide = 48;
constexpr int kLargestSide = 1200;
constexpr qsizetype kLargestPng = 16 * 1024 * 1024;
// Inflating every pixel of a larger picture takes seconds to minutes, even
// when little of it is kept (a 2.6 MB PNG can hold 900 megapixels).
constexpr qint64 kLargestPicturePixels = 100'000'000;

// A scaled decode: formats that can (JPEG) decode straight to the small size;
// the reader's allocation limit refuses pictures too large to decode at all,
// and a header that promises too many pixels is not decoded.
QImage ReadFitted(const QString& path, int side) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (stored.isValid() && qint64(stored.width()) * stored.height() > kLargestPicturePixels) return {};
  if (stored.isValid() && (stored.width() > side || stored.height() > side)) {
    reader.setScaledSize(stored.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (!image.isNull() && (image.width() > side || image.height() > side)) {
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// The desktop's thumbnail cache ($XDG_CACHE_HOME/thumbnails): the smallest
// entry at least `side` large, else the largest; only entries made from the
// file as it is now (same modification time) count.
QImage ReadCachedThumbnail(const QString& path, int side, qint64 modified) {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) return {};
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
  const QString file = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                       QStringLiteral(".png");
  struct Size {
    const char* folder;
    int side;
  };
  static constexpr Size kSizes[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
  std::vector<Size> order;
  for (const Size& size : kSizes) {
    if (size.side >= side) order.push_back(size);
  }
  for (auto it = std::rbegin(kSizes); it != std::rend(kSizes); ++it) {
    if (it->side < side) order.push_back(*it);
  }
  for (const Size& size : order) {
    const QString candidate = cache + QStringLiteral("/thumbnails/") + QLatin1String(size.folder) + u'/' + file;
    // The reader's own text() splits keys at ':'; the image's keeps "Thumb::MTime" whole.
    QImage image = QImageReader(candidate, "png").read();
    if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != QString::number(modified)) continue;
    if (image.width() > side || image.height() > side) {
      image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
  }
  return {};
}

}  // namespace

int ThumbnailSide(int maximumDimension) { return std::clamp(maximumDimension, kSmallestSide, kLargestSide); }

QByteArray RenderThumbnailPngNow(const QString& location, int side) {
  // Only regular files: reading a FIFO or a device would never end.
  struct stat status;
  if (location.isEmpty() || ::stat(QFile::encodeName(location).constData(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return {};
  }
  QImage image = ReadFitted(location, side);
  if (image.isNull()) image = ReadCachedThumbnail(location, side, qint64(status.st_mtim.tv_sec));
  if (image.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || png.isEmpty() || png.size() > kLargestPng) return {};
  return png;
}

QCoro::Task<QByteArray> RenderThumbnailPng(QString location, int maximumDimension) {
  const int side = ThumbnailSide(maximumDimension);
  auto render = [location, side] { return RenderThumbnailPngNow(location, side); };
  auto png = co_await QtConcurrent::run(render);
  co_return png;
}

}  // namespace receive
