// What the modes read from their arguments: the entries of paths, as the
// host hands a share over (a plain file with its size, a folder with
// everything in it), and a peer's address.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

#include "models/share_file.h"

namespace peer {

// Appends the entries of `path`: a folder first, then what is below it
// (pre-order, by name), each with a relative path that begins with the
// folder's name; linked folders are listed but not entered.
void addPath(const QString& path, QList<ShareFile>& entries);

struct PeerAddress {
  QHostAddress address;
  quint16 port = 0;
};
// "ADDRESS:PORT"; none when it is not one.
std::optional<PeerAddress> parsePeerAddress(const QString& text);

}  // namespace peer
