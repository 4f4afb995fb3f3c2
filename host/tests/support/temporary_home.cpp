/*
 * Points HOME and the XDG folders into a temporary folder through ScopedEnv objects, which put
 * back the old values when the home is destroyed. Small helpers write, read and list files for
 * tests.
 */
#include "tests/support/temporary_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace test_support {

TemporaryHome::TemporaryHome() {
  // XDG_CACHE_HOME takes cache() itself, so the variable and the accessor give one path;
  // downloads() has no variable of its own and is only a subfolder of HOME.
  const std::pair<const char*, QString> variables[] = {
      {"HOME", path()},
      {"XDG_CONFIG_HOME", path() + QStringLiteral("/config")},
      {"XDG_CACHE_HOME", cache()},
      {"XDG_DATA_HOME", path() + QStringLiteral("/data")},
  };
  for (const auto& [name, value] : variables) {
    _variables.push_back(std::make_unique<ScopedEnv>(name, QFile::encodeName(value)));
  }
}

bool WriteTestFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadTestFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ListTree(const QString& root) {
  QStringList paths;
  // Hidden and System include dotfiles and special files; without FollowSymlinks, linked folders
  // are not walked.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) paths.append(base.relativeFilePath(it.next()));
  paths.sort();
  return paths;
}

}  // namespace test_support
