// A throw-away home folder for one test: HOME and the XDG folders point into
// it (so Downloads, the cache and the data folder are its subfolders) and are
// restored when the test ends. No test touches the user's real folders.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <utility>

class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  QString path() const { return _dir.path(); }
  QString downloads() const { return path() + QStringLiteral("/Downloads"); }
  QString cache() const { return path() + QStringLiteral("/cache"); }

 private:
  QTemporaryDir _dir;
  QList<std::pair<QByteArray, std::optional<QByteArray>>> _saved;
};

// Writes `bytes` to `path` (creating its folders); false on failure.
bool WriteTestFile(const QString& path, const QByteArray& bytes);
QByteArray ReadTestFile(const QString& path);
// Every path below `root` (not following links), sorted, relative to it.
QStringList ListTree(const QString& root);

// Readable test failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
