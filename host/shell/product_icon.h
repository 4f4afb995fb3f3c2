// The product's icon.
#pragma once

#include <QIcon>

namespace shell {

// The icon theme's icon named by the application id where the program is
// installed (so the desktop can look it up by name), else the logo built into
// the program.
QIcon ProductIcon();

}  // namespace shell
