// The file system's limit on one name: 255 bytes of its UTF-8 form. Names
// that a peer or a browser chose can be that long; a helper file named after
// one (with a prefix or a suffix) must not pass it.
#pragma once

#include <QString>

namespace file_name_limit {

inline constexpr qsizetype kMaximumNameBytes = 255;

inline bool fits(const QString& name) { return name.toUtf8().size() <= kMaximumNameBytes; }

}  // namespace file_name_limit
