// Hex texts in tests: lower-case, two digits per byte, no separator.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Spaces are skipped so that long vectors can be written in groups; any other
// character outside [0-9a-fA-F] is a mistake in the test and aborts it.
std::vector<std::uint8_t> FromHex(std::string_view hex);
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace test_support
