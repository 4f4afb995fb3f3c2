// What the protocol fuzz targets share: the bytes of one message read as a
// JSON object, and a check whose failure is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "models/json_fwd.h"
#include "shared/errors.h"

namespace fuzz_support {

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

// The payload as a receiver reads it: UTF-8 JSON that must be an object. Its
// reader gives what the library's own reader gives.
inline std::optional<Json> jsonObject(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::optional<Json> value = json_fields::parse(text, text + size);
  const Json library = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  require(value.has_value() == !library.is_discarded() && (!value || value->dump() == library.dump()),
          "a message reads as the library reads it");
  if (!value || !value->is_object()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace fuzz_support
