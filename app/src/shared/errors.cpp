/*
 * Defines the error constructors and maps the host's storage error details, or an errno value,
 * onto a StorageProblem.
 */
#include "shared/errors.h"

#include <utility>

#include "embedding/platform_channel.h"

// `_what` keeps a std::string copy of the message so what() can return a pointer that lives as
// long as the error.
AppError::AppError(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

ArgumentError::ArgumentError(QString message, QString name)
    : AppError(std::move(message)), _name(std::move(name)) {}

FileSystemError::FileSystemError(QString message, QString path)
    : AppError(std::move(message)), _path(std::move(path)) {}

StorageError::StorageError(StorageProblem problem, QString message, QString path)
    : FileSystemError(std::move(message), std::move(path)), _problem(problem) {}

// Compares the whole details text with the two known strings; any other text gives none.
std::optional<StorageProblem> storageProblemOf(const QString& details) {
  if (details == QLatin1String(platform_channel::kNoSpaceDetails)) {
    return StorageProblem::noSpace;
  }
  if (details == QLatin1String(platform_channel::kNotWritableDetails)) {
    return StorageProblem::notWritable;
  }
  return std::nullopt;
}

std::optional<StorageProblem> storageProblemOf(int error) {
  // The errno goes through the platform channel's table to the same details text, so both
  // overloads share one match.
  return storageProblemOf(QString::fromLatin1(platform_channel::storageDetailsOf(error)));
}

PlatformError::PlatformError(QString code, QString message, QString details)
    : AppError(std::move(message)), _code(std::move(code)), _details(std::move(details)) {}

NotImplementedError::NotImplementedError(QString method)
    : AppError(QStringLiteral("The host does not implement %1.").arg(method)),
      _method(std::move(method)) {}
