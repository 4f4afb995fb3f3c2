// The share hand-off: how a second start passes its shared content to the
// running instance.
//
// On the wire (a local stream socket beside the single-instance lock) the
// second start sends at most one record and reads one answer byte per record:
//
//   tag           8 bytes, little-endian   kShareHandOffTag
//   payload size  4 bytes, little-endian
//   payload       the bytes below
//
// and the running instance answers 1 when it accepted the share, else 0. When
// the second start closes the connection, the running instance restores and
// raises its main window, whether or not anything was shared.
//
// Payload, little-endian, packed: version (u32, 1), entry count (u32), then per
// entry: kind (u8: 1 path, 2 text), length L in UTF-16 code units (u32), and
// 2 x L bytes of UTF-16LE without terminator.
#pragma once

#include <cstdint>

#include <QByteArray>

#include "base/shared_content.h"

class QLocalSocket;

// "KSTV" read as a big-endian 32-bit number, in a 64-bit field.
inline constexpr std::uint64_t kShareHandOffTag = 0x4B535456;
inline constexpr std::uint32_t kShareHandOffVersion = 1;
inline constexpr std::uint32_t kMaximumHandOffEntries = 1000;
inline constexpr std::uint32_t kMaximumHandOffStringUnits = 0x100000;
// The largest payload the parser can accept; a bigger record is not read.
inline constexpr std::uint64_t kMaximumHandOffPayload =
    8 + std::uint64_t(kMaximumHandOffEntries) * (1 + 4 + 2 * std::uint64_t(kMaximumHandOffStringUnits));
inline constexpr int kShareHandOffTimeoutMs = 3000;
inline constexpr int kHandOffHeaderSize = 12;

// One received record: the tag and the payload.
struct ShareHandOffRecord {
  std::uint64_t tag = 0;
  QByteArray payload;
};

// The payload for `content`, in the layout above. The sender checks no limits.
QByteArray BuildShareHandOffPayload(const SharedContent& content);

// Sends `content` to the running instance over the connected `target` and
// waits at most kShareHandOffTimeoutMs for the answer. False without a target,
// for empty content (nothing is sent) and unless the answer is non-zero.
bool ForwardSharedContent(QLocalSocket* target, const SharedContent& content);

// True and `output` filled when `record` is a valid hand-off with something
// usable; otherwise false and `output` untouched.
bool ParseForwardedShare(const ShareHandOffRecord* record, SharedContent* output);
