// What the protocol fuzz targets share: the bytes of one message read as a
// JSON object, and a check whose failure is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "models/json_fwd.h"
#include "shared/errors.h"

namespace fuzz_support {

// The payload as a receiver reads it: UTF-8 JSON that must be an object.
inline std::optional<Json> jsonObject(const std::uint8_t* data, std::size_t size) {
  Json value = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) {
    return std::nullopt;
  }
  return value;
}

// True when `check` passes, false when it refuses with one of our errors.
template <class F>
bool accepted(F check) {
  try {
    check();
    return true;
  } catch (const AppError&) {
    return false;
  }
}

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz_support
