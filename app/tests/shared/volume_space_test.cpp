#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shared/volume_space.h"

namespace {

// The resume store and the receive folder may not be made yet when a
// receive is measured: a folder is measured on the nearest one above it.
TEST(VolumeSpace, AFolderNotMadeYetIsMeasuredOnTheFolderAboveIt) {
  QTemporaryDir folder;
  const std::optional<VolumeSpace> here = volumeSpaceOf(folder.path());
  ASSERT_TRUE(here);
  EXPECT_GT(here->blockSize, 0);
  EXPECT_GE(here->availableBytes, 0);
  const std::optional<VolumeSpace> below = volumeSpaceOf(folder.path() + QStringLiteral("/not/made/yet"));
  ASSERT_TRUE(below);
  EXPECT_EQ(below->volume, here->volume);
  EXPECT_EQ(below->blockSize, here->blockSize);
}

}  // namespace
