// Files, folders and text shared to the program, carried from the share
// activation or a second start's hand-off to the main window.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

struct SharedContent {
  // Full paths in shared order; never holds an empty string.
  QStringList files;
  // 1 to kMaximumSharedTextUnits UTF-16 code units when present.
  std::optional<QString> text;

  bool empty() const { return files.isEmpty() && !text.has_value(); }
};

inline constexpr qsizetype kMaximumSharedTextUnits = 0x100000;
