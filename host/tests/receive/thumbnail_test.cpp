/*
 * Checks thumbnail rendering on pictures written into a TemporaryHome. Each RenderThumbnailPng
 * coroutine is awaited synchronously with QCoro::waitFor, and the PNG bytes it returns are decoded
 * back to a size. An invalid size or empty bytes means no thumbnail was made. The tests cover
 * clamping of the requested side, keeping small pictures unenlarged, refusing non-pictures and
 * oversized headers, and reusing the desktop thumbnail cache only while its recorded modification
 * time matches the file's.
 */
#include "receive/thumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "tests/support/temporary_home.h"
#include "tests/support/test_pictures.h"

namespace {

using namespace receive;
using namespace test_support;

// Bytes that do not decode as PNG, including empty bytes, give an invalid QSize, which equals
// QSize().
QSize PngSize(const QByteArray& png) {
  QImage image;
  return image.loadFromData(png, "PNG") ? image.size() : QSize();
}

class ThumbnailTest : public ::testing::Test {
 protected:
  // Saves a solid-colour picture of the given size and format in the temporary home, and returns
  // its path.
  QString picture(const QString& name, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    const QString path = home.path() + '/' + name;
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QSize thumbnail(const QString& path, int maximumDimension) {
    return PngSize(QCoro::waitFor(RenderThumbnailPng(path, maximumDimension)));
  }

  TemporaryHome home;
};

TEST_F(ThumbnailTest, ClampsTheSideTo48Through1200) {
  EXPECT_EQ(ThumbnailSide(10), 48);
  EXPECT_EQ(ThumbnailSide(-5), 48);
  EXPECT_EQ(ThumbnailSide(160), 160);
  EXPECT_EQ(ThumbnailSide(5000), 1200);
  const QString wide = picture("wide.png", {400, 200}, "PNG");
  // A request of 10 is raised to 48, so the 400×200 picture's longer side becomes 48 and the other
  // side 24.
  EXPECT_EQ(thumbnail(wide, 10), QSize(48, 24));
  EXPECT_EQ(thumbnail(wide, 160), QSize(160, 80));
  const QString large = picture("large.jpg", {1500, 3000}, "JPEG");
  // 5000 is lowered to 1200, and the 3000-pixel height scales to 1200, giving 600×1200.
  EXPECT_EQ(thumbnail(large, 5000), QSize(600, 1200));
}

TEST_F(ThumbnailTest, NeverEnlargesASmallPicture) {
  EXPECT_EQ(thumbnail(picture("small.png", {100, 50}, "PNG"), 1200), QSize(100, 50));
}

TEST_F(ThumbnailTest, GivesNothingForFilesWithoutAPicture) {
  ASSERT_TRUE(WriteTestFile(home.path() + "/notes.txt", "just words"));
  ASSERT_TRUE(WriteTestFile(home.path() + "/fake.png", "not a png at all"));
  ASSERT_TRUE(QDir().mkpath(home.path() + "/folder"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + "/pipe.png").constData(), 0600), 0);
  // A text file, a PNG name over text, a folder, a named pipe and a missing file all give empty
  // bytes, as does an empty path below.
  for (const char* name : {"notes.txt", "fake.png", "folder", "pipe.png", "missing.png"}) {
    EXPECT_TRUE(QCoro::waitFor(RenderThumbnailPng(home.path() + '/' + name, 160)).isEmpty()) << name;
  }
  EXPECT_TRUE(QCoro::waitFor(RenderThumbnailPng(QString(), 160)).isEmpty());
}

// Inflating such a picture takes seconds to minutes, however small the
// thumbnail; its header alone tells, and it gets none.
TEST_F(ThumbnailTest, DoesNotDecodeAPictureOfMoreThan100Megapixels) {
  // 30,000² is 900 megapixels, and 10,001² is 100,020,001 pixels, just over the limit.
  for (const int side : {30'000, 10'001}) {
    const QString path = home.path() + "/huge.png";
    ASSERT_TRUE(WriteBlankPng(path, side));
    EXPECT_TRUE(QCoro::waitFor(RenderThumbnailPng(path, 48)).isEmpty()) << side;
  }
}

TEST_F(ThumbnailTest, UsesTheDesktopThumbnailCacheOnlyWhileItIsCurrent) {
  const QString video = home.path() + "/clip.mp4";
  // The clip's bytes are no picture, so any thumbnail can only come from the cached frame.
  ASSERT_TRUE(WriteTestFile(video, QByteArray(4096, '\x42')));
  struct stat status;
  ASSERT_EQ(::stat(QFile::encodeName(video).constData(), &status), 0);

  // The cache entry is found under the MD5 hex of the file's encoded URI, in thumbnails/normal. It
  // carries the URI and the modification time in seconds as PNG text.
  const QByteArray uri = QUrl::fromLocalFile(video).toEncoded();
  const QString cached = home.cache() + "/thumbnails/normal/" +
                         QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
  QImage frame(128, 72, QImage::Format_RGB32);
  frame.fill(Qt::darkGreen);
  frame.setText("Thumb::URI", QString::fromLatin1(uri));
  frame.setText("Thumb::MTime", QString::number(status.st_mtim.tv_sec));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).path()));
  ASSERT_TRUE(frame.save(cached, "PNG"));
  EXPECT_EQ(thumbnail(video, 1200), QSize(128, 72));
  // The cached 128×72 frame is kept at 1200 and scaled to 64×36 for a side of 64.
  EXPECT_EQ(thumbnail(video, 64), QSize(64, 36));

  // A recorded time 60 seconds older than the file's marks the entry stale, and then no thumbnail
  // is given at all.
  frame.setText("Thumb::MTime", QString::number(status.st_mtim.tv_sec - 60));
  ASSERT_TRUE(frame.save(cached, "PNG"));
  EXPECT_EQ(thumbnail(video, 1200), QSize());
}

}  // namespace
