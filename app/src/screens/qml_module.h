// The screens' QML module as Qt's process-wide type registry holds it.
#pragma once

#include <QByteArray>
#include <QList>

namespace qml_module {

inline constexpr char kUri[] = "Kestrovane";

// The QML names of the module's C++ types, generated from its type
// information at build time.
QList<QByteArray> cppTypeNames();

}  // namespace qml_module
