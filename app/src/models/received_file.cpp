/*
 * Display and storage forms of a received item. They mirror ShareFile, with a final location in
 * place of the source path.
 */
#include "models/received_file.h"

#include "models/json_fields.h"
#include "shared/formatters.h"

QString ReceivedFile::shownName() const { return formatters::shownName(name); }

QVariant ReceivedFile::qmlRelativePath() const {
  // With no relative path this gives a null QVariant, which QML sees as null rather than an empty
  // string.
  return relativePath ? QVariant(formatters::shownName(*relativePath)) : QVariant();
}

using namespace json_fields;

ReceivedFile ReceivedFile::fromJson(const Json& json) {
  const Json& map = requireObject(json);
  ReceivedFile file;
  file.name = requireText(map, "name");
  file.location = requireText(map, "location");
  file.size = requireInteger(map, "size");
  file.relativePath = optionalText(map, "relativePath");
  // A record without a kind reads as a file.
  file.kind = optionalEnum(map, "kind", ShareEntryKind::file);
  file.text = optionalText(map, "text");
  return file;
}

Json ReceivedFile::toJson() const {
  Json json = Json::object();
  json["name"] = json_fields::text(name);
  json["location"] = json_fields::text(location);
  json["size"] = size;
  json["relativePath"] = textOrNull(relativePath);
  json["kind"] = enumValue(kind);
  json["text"] = textOrNull(text);
  return json;
}
