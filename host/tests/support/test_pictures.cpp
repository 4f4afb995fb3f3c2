/*
 * Builds pictures for tests: a very large blank PNG written by hand, two black-and-white patterns,
 * and a per-channel comparison. WriteBlankPng compresses one block of zero rows once with Deflate
 * and repeats it, then adds the zlib framing and Adler-32 itself and wraps the result in PNG
 * chunks made by Chunk.
 */
#include "tests/support/test_pictures.h"

#include <zlib.h>

#include <QFile>
#include <QtEndian>
#include <cmath>

namespace test_support {
namespace {

// Chunk layout: a big-endian length of the data alone, the 4-byte type, the data, then a CRC-32
// over type and data but not the length.
QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray chunk(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), chunk.data());
  const QByteArray typed = QByteArray(type, 4) + data;
  chunk += typed;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                        crc.data());
  return chunk + crc;
}

// Raw deflate of `input`, ending with a flush that leaves no history behind
// (`last` false) or with the final block.
QByteArray Deflate(const QByteArray& input, bool last) {
  z_stream stream{};
  // Window bits of -15 give raw deflate with no zlib header or trailer, which WriteBlankPng writes
  // itself.
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound plus some slack lets one deflate call hold all the output; total_out then trims
  // the buffer.
  QByteArray out(int(deflateBound(&stream, uLong(input.size())) + 64), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
  stream.avail_in = uInt(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(int(stream.total_out));
  deflateEnd(&stream);
  return out;
}

}  // namespace

bool WriteBlankPng(const QString& path, int side) {
  // Every row is a filter byte and 3 zero bytes a pixel. A block of rows
  // compressed once, with no history, is repeated: deflate blocks that stand
  // alone may follow each other.
  constexpr int kRowsPerBlock = 100;
  // Example: side 30000 gives row = 1 + 90000 = 90001 bytes, so one block compresses 9,000,100
  // zero bytes.
  const qint64 row = 1 + 3 * qint64(side);
  const QByteArray block = Deflate(QByteArray(int(row * kRowsPerBlock), '\0'), false);
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(quint32(side), header.data());
  qToBigEndian<quint32>(quint32(side), header.data() + 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  QByteArray data("\x78\xda", 2);
  data.reserve(block.size() * (side / kRowsPerBlock + 1) + 64);
  // Example: side 250 appends two full blocks for rows 0 to 199; the call below then finishes with
  // the last 50 rows. With side 200 the final block compresses no bytes, and with side below 100
  // it holds all the rows.
  for (int rows = 0; rows + kRowsPerBlock <= side; rows += kRowsPerBlock) data += block;
  data += Deflate(QByteArray(int(row * (side % kRowsPerBlock)), '\0'), true);
  // Adler-32 of zeros: the sum stays 1, the second sum counts the bytes.
  QByteArray adler(4, '\0');
  // Example: side 2 gives row 7 and 14 bytes, so the second sum is 14 and the value is 14 << 16 |
  // 1.
  qToBigEndian<quint32>(quint32(((row * side) % 65521) << 16 | 1), adler.data());
  data += adler;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", data) +
                         Chunk("IEND", QByteArray());
  return file.write(png) == png.size();
}

QImage Checkerboard(int side, int cell) {
  QImage image(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) line[x] = ((x / cell + y / cell) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  return image;
}

QImage StarChart(int side, int wedges) {
  QImage image(side, side, QImage::Format_RGB32);
  const double centre = side / 2.0;
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < side; ++x) {
      const double angle = std::atan2(y + 0.5 - centre, x + 0.5 - centre) + M_PI;
      // The angle runs from 0 to 2π and is cut into 2 * wedges sectors that alternate; for 4
      // wedges these are 8 sectors of 45 degrees.
      line[x] = (int(angle / (2 * M_PI) * 2 * wedges) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
  }
  return image;
}

int LargestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  // Converting both to ARGB32 compares pictures of different formats channel by channel; an RGB32
  // picture reads as fully opaque.
  const QImage left = a.convertToFormat(QImage::Format_ARGB32);
  const QImage right = b.convertToFormat(QImage::Format_ARGB32);
  int largest = 0;
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) {
      largest = std::max({largest, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                          std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x]))});
    }
  }
  return largest;
}

}  // namespace test_support
