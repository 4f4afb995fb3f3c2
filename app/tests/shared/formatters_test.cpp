/*
 * Checks how formatters turns byte counts into text at each unit boundary, and how it compacts and
 * groups verification codes.
 */
#include "shared/formatters.h"

#include <gtest/gtest.h>

namespace {

// GB is the largest unit and every unit above bytes shows one decimal: 5 TiB reads "5120.0 GB",
// and 1048575 bytes reads "1024.0 KB" rather than moving up to MB.
TEST(Formatters, FormatBytesAtUnitBoundaries) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {-5, "-5 B"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"},
      {5LL * 1024 * 1024 * 1024 * 1024, "5120.0 GB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatters::formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
  }
}

// Compacting drops all whitespace; formatting groups only codes of four or more digits, the first
// part being the longer one: 6 digits split 3+3 and 7 digits split 4+3.
TEST(Formatters, VerificationCodes) {
  const struct {
    const char* code;
    const char* compact;
    const char* formatted;
  } cases[] = {
      {" 12  34\t56 ", "123456", "123 456"},
      {"12 3", "123", "123"},
      {"1234567", "1234567", "1234 567"},
      {"1234", "1234", "12 34"},
      {"12\n", "12", "12"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatters::compactVerificationCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.compact))
        << c.code;
    EXPECT_EQ(formatters::formatVerificationCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.formatted))
        << c.code;
  }
}

}  // namespace
