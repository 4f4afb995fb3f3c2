// What the program says about itself: the one id under which the desktop
// knows it (its desktop entry, its themed icon, its metainfo: the build's
// packaging uses the same id), its one-line summary and its version.
#pragma once

#include <QString>

namespace product {

// "app.kestrovane.Kestrovane".
QString ApplicationId();

// The desktop entries' Comment: "Send files, folders and text to devices on
// your network".
QString Summary();

// The version of the build ("1.1.4", the package's too) and its build
// number ("8").
const char* Version();
inline constexpr char kBuildNumber[] = "8";

}  // namespace product
