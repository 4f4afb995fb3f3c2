// One entry to send: a file, a folder or clipboard text.
#pragma once

#include <optional>

#include <QString>

#include "models/enums.h"
#include "models/json_fwd.h"

struct ShareFile {
  std::optional<QString> text;  // the payload of a clipboard-text entry
  QString path;                 // source path on this device; "" for text
  QString name;                 // display and file name
  qint64 size = 0;              // bytes; for text the UTF-8 length
  std::optional<QString> relativePath;  // "/"-separated inside a shared folder
  ShareEntryKind kind = ShareEntryKind::file;

  bool isText() const { return kind == ShareEntryKind::text; }

  // The clipboard entry "Clipboard text" holding `text`.
  static ShareFile fromText(const QString& text);

  static ShareFile fromJson(const Json& json);
  Json toJson() const;
  // The entry map of the transfer protocol: name, path, size, kind.
  Json toMetadata() const;

  bool operator==(const ShareFile&) const = default;
};
