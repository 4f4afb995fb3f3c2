/*
 * Builds share entries, stores them as records, and writes the smaller entry map that the transfer
 * protocol sends.
 */
#include "models/share_file.h"

#include "models/json_fields.h"
#include "shared/formatters.h"

QString ShareFile::shownName() const { return formatters::shownName(name); }

QVariant ShareFile::qmlRelativePath() const {
  return relativePath ? QVariant(formatters::shownName(*relativePath)) : QVariant();
}

using namespace json_fields;

ShareFile ShareFile::fromText(const QString& text) {
  ShareFile entry;
  entry.text = text;
  // A text entry has no source path; toJson still writes the empty path, so the key that fromJson
  // requires is present.
  entry.path = QString();
  entry.name = QStringLiteral("Clipboard text");
  // Counts UTF-8 bytes, not characters: "héllo" gives 6.
  entry.size = text.toUtf8().size();
  entry.kind = ShareEntryKind::text;
  return entry;
}

ShareFile ShareFile::fromJson(const Json& json) {
  const Json& map = requireObject(json);
  ShareFile entry;
  entry.path = requireText(map, "path");
  entry.name = requireText(map, "name");
  entry.size = requireInteger(map, "size");
  entry.relativePath = optionalText(map, "relativePath");
  entry.kind = optionalEnum(map, "kind", ShareEntryKind::file);
  entry.text = optionalText(map, "text");
  return entry;
}

Json ShareFile::toJson() const {
  Json json = Json::object();
  json["path"] = json_fields::text(path);
  json["name"] = json_fields::text(name);
  json["size"] = size;
  json["relativePath"] = textOrNull(relativePath);
  json["kind"] = enumValue(kind);
  json["text"] = textOrNull(text);
  return json;
}

Json ShareFile::toMetadata() const {
  Json json = Json::object();
  json["name"] = json_fields::text(name);
  // A top-level file has no relative path, so its own name is used as the path the receiver sees.
  // The source path and the text are not part of this map.
  json["path"] = json_fields::text(relativePath.value_or(name));
  json["size"] = size;
  json["kind"] = enumValue(kind);
  return json;
}
