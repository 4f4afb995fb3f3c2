// What a peer reports: one compact JSON object per line on stdout, written
// out at once, whose "event" names what happened. Tests and benchmarks read
// these lines while the peer runs. Every line carries "monotonicUs", the
// time it was written on the system's monotonic clock.
#pragma once

#include "models/json_fwd.h"

namespace peer {

// `fields` is an object; "event" comes first, "monotonicUs" second.
void logEvent(const char* event, const Json& fields);
void logEvent(const char* event);

}  // namespace peer
