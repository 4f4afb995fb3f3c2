// Where received files go: the receive folder under Downloads, the temporary
// folder that files are written to while they arrive, free target names and
// finding earlier received files again.
#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace receive {

// Downloads joined with the folder name; the name alone (relative to the
// working folder) when there is no Downloads folder. Creates nothing.
QString ReceiveFolderPath(const QString& receiveFolderName);

// 36 characters: a new random UUID in upper-case hex with dashes.
QString UniqueToken();

// A path for a new temporary file for `name`, in $XDG_CACHE_HOME/Kestrovane
// (or, without a cache folder, in `supportDirectory()` + "/Temporary"), which
// is created. The file itself is not.
QString TemporaryReceivePath(const QString& name, const std::function<QString()>& supportDirectory);

// The first of `name`, "stem (1).ext" ... "stem (9999).ext" that `taken`
// reports free; empty when all 10,000 are taken.
QString UniqueTargetName(const QString& name, const std::function<bool(const QString&)>& taken);

// A path in `folder` at which nothing exists (a dangling symbolic link counts
// as something); empty when none of the 10,000 candidates is free.
QString UniqueTargetPath(const QString& folder, const QString& name);

struct LocatedFile {
  QString location;
  QString name;
  qint64 size = 0;
};

// The regular files (links followed) directly in `receiveFolder` whose names
// are the safe forms of `names`, in request order; the others are left out.
QList<LocatedFile> LocateReceivedFiles(const QString& receiveFolder, const QStringList& names);

}  // namespace receive
