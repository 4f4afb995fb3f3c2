// The browser receiver's upload page, before its placeholders are filled.
#pragma once

#include <QString>

namespace web_receive {

// Holds "__KESTROVANE_TOKEN__", "__KESTROVANE_LOGO_DATA_URI__" and
// "__KESTROVANE_DEVICE_NAME__".
QString pageTemplate();

}  // namespace web_receive
