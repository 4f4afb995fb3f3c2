#include "shared/errors.h"

#include <utility>

AppError::AppError(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

ArgumentError::ArgumentError(QString message, QString name)
    : AppError(std::move(message)), _name(std::move(name)) {}

FileSystemError::FileSystemError(QString message, QString path)
    : AppError(std::move(message)), _path(std::move(path)) {}

PlatformError::PlatformError(QString code, QString message)
    : AppError(std::move(message)), _code(std::move(code)) {}

NotImplementedError::NotImplementedError(QString method)
    : AppError(QStringLiteral("The host does not implement %1.").arg(method)),
      _method(std::move(method)) {}
