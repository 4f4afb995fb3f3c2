// How the records' optional texts reach QML: null when none.
#pragma once

#include <optional>

#include <QString>
#include <QVariant>

inline QVariant qmlOptional(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }
