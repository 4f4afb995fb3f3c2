// When an automatic screenshot from a trusted device is accepted without asking.
#pragma once

#include "models/trusted_screenshot_device.h"

struct IncomingOfferDetails;

namespace screenshot_rule {

inline constexpr qint64 maximumScreenshotBytes = 52'428'800;  // 50 MiB

// One image file of at most 50 MiB in "Screenshots/<its name>", sent for the
// automatic-screenshot purpose by a trusted device under the key it was
// trusted with.
bool canAutoAcceptScreenshot(const IncomingOfferDetails& details, const TrustedScreenshotDeviceMap& sources);

}  // namespace screenshot_rule
