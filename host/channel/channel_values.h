// The host's records as channel values and back: entry maps out, the desktop
// status's item maps in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "embedding/value.h"
#include "entries/outgoing_entry.h"
#include "shell/desktop_status.h"

// "path", "name" and "size", plus "relativePath" and "kind" only when given.
embedding::ValueMap BuildEntryMap(const QString& path, const QString& name, std::uint64_t size,
                                  const std::optional<std::string>& relativePath,
                                  const std::optional<std::string>& kind);
embedding::ValueMap EntryMap(const entries::OutgoingEntry& entry);
embedding::ValueList EntryMaps(const entries::EntryList& list);

// Missing or ill-typed values give empty texts and progress 0.
shell::ShellTransferItem ReadShellTransferItem(const embedding::ValueMap& item);
// "visible" true only as a boolean true; recent maps after the first three
// and list elements that are not maps are left out.
shell::DesktopStatus ReadDesktopStatus(const embedding::ValueMap* arguments);
