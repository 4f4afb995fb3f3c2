// One item published on this device after a receive.
#pragma once

#include <optional>

#include <QMetaType>
#include <QString>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/qml_values.h"

struct ReceivedFile {
  Q_GADGET
  Q_PROPERTY(QString name READ shownName)
  Q_PROPERTY(QString location MEMBER location)
  Q_PROPERTY(qint64 size MEMBER size)
  Q_PROPERTY(QVariant relativePath READ qmlRelativePath)
  Q_PROPERTY(QString kind READ kindName)
  Q_PROPERTY(QVariant text READ qmlText)
  Q_PROPERTY(bool isText READ isText)

 public:
  QString name;
  // The final path; for received text "clipboard://<transfer id>/<encoded path>".
  QString location;
  qint64 size = 0;
  std::optional<QString> relativePath;
  ShareEntryKind kind = ShareEntryKind::file;
  std::optional<QString> text;  // the received text

  bool isText() const { return kind == ShareEntryKind::text; }
  QVariant qmlText() const { return qmlOptional(text); }
  // Name and relative path without direction controls, as they are shown.
  QString shownName() const;
  QVariant qmlRelativePath() const;
  QString kindName() const { return enumName(kind); }

  static ReceivedFile fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const ReceivedFile&) const = default;
};
