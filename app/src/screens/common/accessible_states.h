// What assistive technology learns of the screens' items, beyond what Qt
// Quick 6.4 tells it. Installed once:
// - an item that is disabled (itself or through an item above it) is
//   reported disabled; Qt Quick reports every item enabled, so a greyed-out
//   button would read as one that can be pressed;
// - a control (button, switch, tab, menu item, link) is one whole: what it
//   shows inside is not listed as its children, and the texts it shows
//   beyond its name (a size, a platform) are its description.
// Everything else is reported as Qt Quick reports it.
#pragma once

namespace accessible_states {

void install();

}  // namespace accessible_states
