// One entry that the user hands to the host for sending: a file or folder
// from a picker, a drop, the command line or a share, a file or folder found
// by walking a shared folder, or shared text. The channel turns each into an
// entry map.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace entries {

enum class EntryKind {
  // No "kind" on the wire: the application reads it as a file.
  plainFile,
  directory,
  // A regular file found by a folder walk.
  file,
  text,
};

struct OutgoingEntry {
  QString path;
  QString name;
  std::uint64_t size = 0;
  // Below the shared folder, starting with its name, joined by "/".
  std::optional<QString> relativePath;
  EntryKind kind = EntryKind::plainFile;
  std::optional<QString> text;

  bool operator==(const OutgoingEntry&) const = default;
};

using EntryList = std::vector<OutgoingEntry>;

}  // namespace entries
