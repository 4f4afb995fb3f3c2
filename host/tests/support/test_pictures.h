// Pictures that show faults: a PNG whose header promises far more pixels
// than any preview should decode, written in moments; fine patterns that
// alias when they are scaled down without a filter.
#pragma once

#include <QImage>
#include <QString>

namespace test_support {

// A PNG of `side` x `side` black RGB pixels at `path`, compressed as far as
// deflate goes (30,000 pixels a side take about 2.6 MB); false on failure.
bool WriteBlankPng(const QString& path, int side);

// Squares of `cell` pixels, black and white.
QImage Checkerboard(int side, int cell);
// Black and white wedges round the centre, finer towards it.
QImage StarChart(int side, int wedges);

// The largest difference of one channel between two pictures of one size
// (255 when their sizes differ).
int LargestDifference(const QImage& a, const QImage& b);

}  // namespace test_support
