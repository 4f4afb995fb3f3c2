// A throw-away home folder for one test: HOME and the XDG folders point into
// it (so Downloads, the cache and the data folder are its subfolders) and are
// restored when the test ends. No test touches the user's real folders.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/scoped_env.h"

namespace test_support {

class TemporaryHome {
 public:
  TemporaryHome();

  QString path() const { return _dir.path(); }
  QString downloads() const { return path() + QStringLiteral("/Downloads"); }
  QString cache() const { return path() + QStringLiteral("/cache"); }

 private:
  QTemporaryDir _dir;
  std::vector<std::unique_ptr<ScopedEnv>> _variables;
};

// Writes `bytes` to `path` (creating its folders); false on failure.
bool WriteTestFile(const QString& path, const QByteArray& bytes);
QByteArray ReadTestFile(const QString& path);
// Every path below `root` (not following links), sorted, relative to it.
QStringList ListTree(const QString& root);

}  // namespace test_support

// Readable test failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
