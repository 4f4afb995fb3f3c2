// The host's diagnostic log. Off by default; tests and bug reports turn it on
// with QT_LOGGING_RULES="kestrovane.host.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHost)
