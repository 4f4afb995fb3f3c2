// One item published on this device after a receive.
#pragma once

#include <optional>

#include <QString>

#include "models/enums.h"
#include "models/json_fwd.h"

struct ReceivedFile {
  QString name;
  // The final path; for received text "clipboard://<transfer id>/<encoded path>".
  QString location;
  qint64 size = 0;
  std::optional<QString> relativePath;
  ShareEntryKind kind = ShareEntryKind::file;
  std::optional<QString> text;  // the received text

  bool isText() const { return kind == ShareEntryKind::text; }

  static ReceivedFile fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const ReceivedFile&) const = default;
};
