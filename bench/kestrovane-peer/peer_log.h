// What a peer reports: one compact JSON object per line on stdout, written
// out at once, whose "event" names what happened. Tests and benchmarks read
// these lines while the peer runs.
#pragma once

#include "models/json_fwd.h"

namespace peer {

// `fields` is an object; "event" comes first.
void logEvent(const char* event, const Json& fields);
void logEvent(const char* event);

}  // namespace peer
