/*
 * Converts between byte vectors and hex text for tests. FromHex drops spaces and aborts on an odd
 * digit count or any other character. ToHex writes two lower-case digits per byte.
 */
#include "tests/support/hex.h"

#include <cstdlib>

namespace test_support {
namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::abort();
}

}  // namespace

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  if (digits.size() % 2 != 0) std::abort();
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(std::uint8_t(Digit(digits[i]) << 4 | Digit(digits[i + 1])));
  return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    // The high nibble comes first: 0xa5 gives 'a' from 10, then '5'.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace test_support
