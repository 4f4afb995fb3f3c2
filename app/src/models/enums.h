// The five enums of the records. Each is stored and sent by its member name;
// the text form is "<Enum>.<member>" (as in "ShareEntryKind.text").
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <QString>
#include <QStringView>

enum class ShareEntryKind { file, directory, text };
enum class TransferDirection { sent, received };
enum class TransferState { waiting, transferring, complete, cancelled, failed };
enum class TransferPurpose { standard, automaticScreenshot };
enum class QueuedTransferStatus { pending, paused, failed };

// Member names in declaration order, for every enum above.
template <class E>
struct EnumNames;

template <>
struct EnumNames<ShareEntryKind> {
  static constexpr const char* type = "ShareEntryKind";
  static constexpr std::array<const char*, 3> members{"file", "directory", "text"};
};
template <>
struct EnumNames<TransferDirection> {
  static constexpr const char* type = "TransferDirection";
  static constexpr std::array<const char*, 2> members{"sent", "received"};
};
template <>
struct EnumNames<TransferState> {
  static constexpr const char* type = "TransferState";
  static constexpr std::array<const char*, 5> members{"waiting", "transferring", "complete",
                                                      "cancelled", "failed"};
};
template <>
struct EnumNames<TransferPurpose> {
  static constexpr const char* type = "TransferPurpose";
  static constexpr std::array<const char*, 2> members{"standard", "automaticScreenshot"};
};
template <>
struct EnumNames<QueuedTransferStatus> {
  static constexpr const char* type = "QueuedTransferStatus";
  static constexpr std::array<const char*, 3> members{"pending", "paused", "failed"};
};

// The member name ("text").
template <class E>
const char* enumNameUtf8(E value) {
  return EnumNames<E>::members[static_cast<std::size_t>(value)];
}

template <class E>
QString enumName(E value) {
  return QString::fromLatin1(enumNameUtf8(value));
}

// The text form ("ShareEntryKind.text").
template <class E>
QString enumText(E value) {
  return QString::fromLatin1(EnumNames<E>::type) + QLatin1Char('.') + enumName(value);
}

// The member of exactly that name (case counts), or none.
template <class E>
std::optional<E> enumFromName(QStringView name) {
  const auto& members = EnumNames<E>::members;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (name == QLatin1String(members[i])) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}
