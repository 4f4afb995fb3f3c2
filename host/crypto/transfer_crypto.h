// The symmetric half of transfer cryptography: HMAC-SHA256, the key
// derivation built from two HMACs, and sealed payloads (AES-256-GCM).
// Every function with a Bytes output empties it first and leaves it empty on
// failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace crypto {

using Bytes = std::vector<std::uint8_t>;

// Every device derives its transfer keys with this salt; changing it makes a
// build unable to talk to any other.
inline constexpr std::string_view kTransferSalt = "kestrovane-v1";

inline constexpr std::size_t kTransferKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
// A sealed payload is nonce, ciphertext, tag.
inline constexpr std::size_t kSealOverhead = kNonceSize + kTagSize;

bool HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, Bytes& mac);

// HKDF-SHA256 for one 32-byte output block: PRK = HMAC(salt, ikm), then
// HMAC(PRK, info || 0x01).
bool HkdfSha256(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                std::span<const std::uint8_t> info, Bytes& okm);

// Seals `data` under a 32-byte key with a fresh random nonce.
bool EncryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                         Bytes& sealed);
// The same with the caller's nonce; EncryptTransferData is the only caller
// outside tests, since a nonce must never repeat under one key.
bool SealTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                      std::span<const std::uint8_t> data, Bytes& sealed);
// Opens a sealed payload; any altered byte, or another key, fails.
bool DecryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                         Bytes& data);

// The same two written into the caller's buffer, so a data block can be sealed
// or opened straight into the message that carries it. `sealed` holds
// exactly kSealOverhead bytes more than `data`; on failure its bytes mean
// nothing and are not to be used.
bool EncryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                         std::span<std::uint8_t> sealed);
bool DecryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                         std::span<std::uint8_t> data);

}  // namespace crypto
