// Failures in the application are exceptions carrying one English sentence;
// the controller catches them and decides what the user sees.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QString>

class AppError : public std::exception {
 public:
  explicit AppError(QString message);
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// A caller handed a value that the operation refuses; `name` is the argument.
class ArgumentError : public AppError {
 public:
  explicit ArgumentError(QString message, QString name = {});
  const QString& name() const { return _name; }

 private:
  QString _name;
};

// An operation on an object in the wrong state (a closed digest, say).
class StateError : public AppError {
 public:
  using AppError::AppError;
};

// Stored or received data that does not have the expected form.
class FormatError : public AppError {
 public:
  using AppError::AppError;
};

// A file or folder could not be read, written or found.
class FileSystemError : public AppError {
 public:
  explicit FileSystemError(QString message, QString path = {});
  const QString& path() const { return _path; }

 private:
  QString _path;
};

// What the file system said when it kept something from being written.
enum class StorageProblem { noSpace, notWritable };

// A file or folder could not be written because the disk is full or the
// place may not be written to.
class StorageError : public FileSystemError {
 public:
  StorageError(StorageProblem problem, QString message, QString path = {});
  StorageProblem problem() const { return _problem; }

 private:
  StorageProblem _problem;
};

// The problem an errno value names, or the host's details of an error
// (the same causes), when it is one of those.
std::optional<StorageProblem> storageProblemOf(int error);
std::optional<StorageProblem> storageProblemOf(const QString& details);

// A network connection failed, was refused or ended early.
class ConnectionError : public AppError {
 public:
  using AppError::AppError;
};

// The other side did not answer within the allowed time.
class TimeoutError : public AppError {
 public:
  using AppError::AppError;
};

// The host answered a request with an error code and message.
class PlatformError : public AppError {
 public:
  PlatformError(QString code, QString message, QString details = {});
  const QString& code() const { return _code; }
  // The error's details when the host gave them as a text.
  const QString& details() const { return _details; }

 private:
  QString _code;
  QString _details;
};

// The host does not serve the requested method.
class NotImplementedError : public AppError {
 public:
  explicit NotImplementedError(QString method);
  const QString& method() const { return _method; }

 private:
  QString _method;
};
