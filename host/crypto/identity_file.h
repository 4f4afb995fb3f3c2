// The identity key file "transfer-identity.key" in the support folder: the
// 104-byte private blob, readable by this user alone (0600 in a 0700 folder).
// It is replaced in one step: "<name>.new" is written and synced, then
// renamed over it, and the folder synced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <QString>

#include "crypto/secret_bytes.h"

namespace crypto {

inline constexpr char kIdentityFileName[] = "transfer-identity.key";
inline constexpr std::size_t kMaxIdentityFileSize = 1024;

struct IdentityFileContent {
  // 1 to 1,024 bytes; empty when there is no regular file of that size to read.
  SecretBytes bytes;
  // Ours and closed to everyone else. A key read from a file that is not
  // should be saved again.
  bool ownerOnly = false;
};

// Symbolic links and other non-regular files are not followed or read.
IdentityFileContent ReadIdentityFile(const QString& folder);
// A leftover "<name>.new" is discarded first, never reused.
bool WriteIdentityFile(const QString& folder, std::span<const std::uint8_t> content);

}  // namespace crypto
