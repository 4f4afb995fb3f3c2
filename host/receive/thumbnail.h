// PNG thumbnails of files for previews: a scaled decode of an image file, or
// else the desktop's thumbnail cache entry for the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace receive {

// The side of the square a thumbnail must fit: `maximumDimension` clamped to 48..1,200.
int ThumbnailSide(int maximumDimension);

// PNG bytes (1 byte to 16 MiB) of the file's picture fitted into a square of
// `side` pixels, or empty when the file has no picture of its own. A picture
// of more than 100 megapixels is not decoded. Blocks: call it off the event
// loop.
QByteArray RenderThumbnailPngNow(const QString& location, int side);

// RenderThumbnailPngNow with the clamped side, on the thread pool.
QCoro::Task<QByteArray> RenderThumbnailPng(QString location, int maximumDimension);

}  // namespace receive
