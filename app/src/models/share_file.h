// One entry to send: a file, a folder or clipboard text.
#pragma once

#include <optional>

#include <QMetaType>
#include <QString>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/qml_values.h"

struct ShareFile {
  Q_GADGET
  Q_PROPERTY(QVariant text READ qmlText)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString name READ shownName)
  Q_PROPERTY(qint64 size MEMBER size)
  Q_PROPERTY(QVariant relativePath READ qmlRelativePath)
  Q_PROPERTY(QString kind READ kindName)
  Q_PROPERTY(bool isText READ isText)

 public:
  std::optional<QString> text;  // the payload of a clipboard-text entry
  QString path;                 // source path on this device; "" for text
  QString name;                 // display and file name
  qint64 size = 0;              // bytes; for text the UTF-8 length
  std::optional<QString> relativePath;  // "/"-separated inside a shared folder
  ShareEntryKind kind = ShareEntryKind::file;

  bool isText() const { return kind == ShareEntryKind::text; }
  QVariant qmlText() const { return qmlOptional(text); }
  // Name and relative path without direction controls, as they are shown.
  QString shownName() const;
  QVariant qmlRelativePath() const;
  QString kindName() const { return enumName(kind); }

  // The clipboard entry "Clipboard text" holding `text`.
  static ShareFile fromText(const QString& text);

  static ShareFile fromJson(const Json& json);
  Json toJson() const;
  // The entry map of the transfer protocol: name, path, size, kind.
  Json toMetadata() const;

  bool operator==(const ShareFile&) const = default;
};
