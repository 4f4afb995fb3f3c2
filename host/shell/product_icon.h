// The product's icon and the one id under which the desktop knows the program
// (its desktop entry, its themed icon, its metainfo).
#pragma once

#include <QIcon>
#include <QString>

namespace shell {

// "app.kestrovane.Kestrovane"; the build's packaging uses the same id.
QString ApplicationId();

// The icon theme's icon of that name where the program is installed (so the
// desktop can look it up by name), else the logo built into the program.
QIcon ProductIcon();

}  // namespace shell
