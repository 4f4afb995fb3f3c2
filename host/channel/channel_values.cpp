/*
 * Converts between host structures and channel values. Outgoing entries become string-keyed maps,
 * and the application's desktop status map is read into shell structures. Strings pass through
 * WideToUtf8 going out and GetWideStringArgument coming in, so an invalid string becomes empty
 * rather than failing the message.
 */
#include "channel/channel_values.h"

#include "base/text_conversion.h"
#include "channel/arguments.h"

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;

ValueMap BuildEntryMap(const QString& path, const QString& name, std::uint64_t size,
                       const std::optional<std::string>& relativePath, const std::optional<std::string>& kind) {
  ValueMap map{{"path", WideToUtf8(path)},
               {"name", WideToUtf8(name)},
               {"size", static_cast<std::int64_t>(size)}};
  // Optional keys are left out rather than sent as null, so a plain entry carries only path, name
  // and size.
  if (relativePath) {
    map.emplace("relativePath", *relativePath);
  }
  if (kind) {
    map.emplace("kind", *kind);
  }
  return map;
}

ValueMap EntryMap(const entries::OutgoingEntry& entry) {
  std::optional<std::string> relativePath;
  if (entry.relativePath) {
    relativePath = WideToUtf8(*entry.relativePath);
  }
  std::optional<std::string> kind;
  switch (entry.kind) {
    // A plain file sends no kind key, unlike file, which sends "file".
    case entries::EntryKind::plainFile:
      break;
    case entries::EntryKind::directory:
      kind = "directory";
      break;
    case entries::EntryKind::file:
      kind = "file";
      break;
    case entries::EntryKind::text:
      kind = "text";
      break;
  }
  ValueMap map = BuildEntryMap(entry.path, entry.name, entry.size, relativePath, kind);
  if (entry.text) {
    map.emplace("text", WideToUtf8(*entry.text));
  }
  return map;
}

ValueList EntryMaps(const entries::EntryList& list) {
  ValueList maps;
  maps.reserve(list.size());
  for (const entries::OutgoingEntry& entry : list) {
    maps.push_back(EntryMap(entry));
  }
  return maps;
}

shell::ShellTransferItem ReadShellTransferItem(const ValueMap& item) {
  shell::ShellTransferItem read;
  read.title = GetWideStringArgument(&item, "title");
  read.item = GetWideStringArgument(&item, "item");
  read.stateKey = GetWideStringArgument(&item, "stateKey");
  read.progressLabel = GetWideStringArgument(&item, "progressLabel");
  const Value* progress = FindArgument(&item, "progress");
  // Only a double is taken as progress; an integer or a missing key gives 0.
  const double* value = progress ? progress->get<double>() : nullptr;
  read.progress = value ? *value : 0;
  return read;
}

shell::DesktopStatus ReadDesktopStatus(const ValueMap* arguments) {
  shell::DesktopStatus status;
  status.visible = GetBoolArgument(arguments, "visible");
  const Value* active = FindArgument(arguments, "activeTransfer");
  // An activeTransfer that is not a map leaves the default in place.
  if (const ValueMap* map = active ? active->get<ValueMap>() : nullptr) {
    status.activeTransfer = ReadShellTransferItem(*map);
  }
  const Value* recent = FindArgument(arguments, "recentTransfers");
  if (const ValueList* list = recent ? recent->get<ValueList>() : nullptr) {
    for (const Value& element : *list) {
      // At most kMaximumRecentTransfers items are kept. Elements that are not maps are skipped and
      // do not count toward that limit.
      if (status.recentTransfers.size() == shell::kMaximumRecentTransfers) {
        break;
      }
      if (const ValueMap* map = element.get<ValueMap>()) {
        status.recentTransfers.push_back(ReadShellTransferItem(*map));
      }
    }
  }
  return status;
}
