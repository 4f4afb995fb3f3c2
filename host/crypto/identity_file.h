// The identity key file "transfer-identity.key" in the support folder: the
// 104-byte private blob, readable by this user alone (0600 in a 0700 folder).
// It is replaced in one step: "<name>.new" is written and synced, then
// renamed over it, and the folder synced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <QString>

#include "crypto/secret_bytes.h"

namespace crypto {

inline constexpr char kIdentityFileName[] = "transfer-identity.key";
inline constexpr std::size_t kMaxIdentityFileSize = 1024;

inline constexpr char kUnreadableIdentityFileName[] = "transfer-identity.key.unreadable";

struct IdentityFileContent {
  enum class Found {
    nothing,     // no file under the name, or no usable folder to look in
    file,        // a regular file, read to its end (or past 1,024 bytes)
    unreadable,  // something there that could not be opened or read
  };
  Found found = Found::nothing;
  // 1 to 1,024 bytes of the file; empty for any other size.
  SecretBytes bytes;
  // Ours and closed to everyone else. A key read from a file that is not
  // should be saved again.
  bool ownerOnly = false;
  // Why it could not be read, for the log.
  std::string reason;
};

// Symbolic links and other non-regular files are not followed or read, and
// opening never waits (for the writer of a FIFO).
IdentityFileContent ReadIdentityFile(const QString& folder);
// A leftover "<name>.new" is discarded first, never reused. With
// `keepOldFile`, the file it replaces is kept as "<name>.unreadable".
bool WriteIdentityFile(const QString& folder, std::span<const std::uint8_t> content, bool keepOldFile = false);

}  // namespace crypto
