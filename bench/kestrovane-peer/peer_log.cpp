#include "peer_log.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace peer {

void logEvent(const char* event, const Json& fields) {
  Json line = Json::object();
  line["event"] = event;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    line[it.key()] = it.value();
  }
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void logEvent(const char* event) { logEvent(event, Json::object()); }

}  // namespace peer
