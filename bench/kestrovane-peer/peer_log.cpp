#include "peer_log.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace peer {

void logEvent(const char* event, const Json& fields) {
  Json line = Json::object();
  line["event"] = event;
  // The system's monotonic clock, the same in every process: benchmarks time
  // what happens between two lines, even of two peers.
  line["monotonicUs"] =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    line[it.key()] = it.value();
  }
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void logEvent(const char* event) { logEvent(event, Json::object()); }

}  // namespace peer
