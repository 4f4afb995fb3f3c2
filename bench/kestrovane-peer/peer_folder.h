// A peer keeps everything in one folder of its own, so that several peers can
// run side by side on one machine: the host's support folder (identity key,
// resume store) is <folder>/data/Kestrovane, its temporary receive files are
// in <folder>/cache/Kestrovane, received items land in
// <folder>/Downloads/<receive folder name>, and its runtime folder is
// <folder>/runtime.
#pragma once

#include <QString>

namespace peer {

// Creates the folder and points the user folders of this process at it
// (HOME and the XDG base folders). Call before the application object exists.
// Gives the absolute folder, or empty when it cannot be created.
QString usePeerFolder(const QString& folder);

// A device id kept in the folder, made on first use, so that a peer started
// again on the same folder is the same sender to a receiver's resume store.
QString deviceId(const QString& folder);

}  // namespace peer
