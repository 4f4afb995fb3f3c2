#include "models/nearby_peer.h"

QString NearbyPeer::addressText() const { return address.toString(); }
