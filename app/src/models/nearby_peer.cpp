/*
 * Text forms of a discovered peer's address and name for its QML properties.
 */
#include "models/nearby_peer.h"

#include "shared/formatters.h"

QString NearbyPeer::addressText() const { return address.toString(); }

QString NearbyPeer::shownName() const { return formatters::shownName(name); }
