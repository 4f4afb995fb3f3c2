// Writes the product's logo at each size of the icon theme:
//   kv_icon_sizes LOGO.png OUTPUT_FOLDER NAME SIZE...
// gives OUTPUT_FOLDER/hicolor/<SIZE>x<SIZE>/apps/NAME.png for each size.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QString>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s LOGO.png OUTPUT_FOLDER NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QImage logo(QString::fromLocal8Bit(argv[1]));
  if (logo.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const QImage source = logo.convertToFormat(QImage::Format_ARGB32);
  for (int i = 4; i < argc; ++i) {
    // atoi gives 0 for text that is no number, so "abc" fails here like "0", while "48px" reads as
    // 48.
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    // Both %2 take the size: folder "out" and size 48 give "out/hicolor/48x48/apps".
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QString path = folder + QLatin1Char('/') + QString::fromLocal8Bit(argv[3]) + QStringLiteral(".png");
    // KeepAspectRatio fits a non-square logo inside the square, so a 200x100 logo at size 48
    // becomes 48x24.
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The first failure ends the run; sizes written before it stay on disk.
    if (!QDir().mkpath(folder) || !scaled.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
