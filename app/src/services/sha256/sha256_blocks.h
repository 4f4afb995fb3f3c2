// SHA-256 block compression: portable code, vector code for the message
// schedule, and the CPU's own SHA instructions where it has them, chosen at
// run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sha256::detail {

enum class Implementation { portable, x86ShaExtensions, x86Avx2, x86Avx, armSha2 };

// Runs the compression function over `count` whole 64-byte blocks.
using CompressFunction = void (*)(std::uint32_t state[8], const unsigned char* blocks,
                                  std::size_t count);

// Every implementation, best first.
inline constexpr Implementation allImplementations[] = {Implementation::x86ShaExtensions,
                                                        Implementation::armSha2, Implementation::x86Avx2,
                                                        Implementation::x86Avx, Implementation::portable};

// Short names ("portable", "x86-sha", "x86-avx2", "x86-avx", "arm-sha2"), as
// KV_SHA256_IMPLEMENTATION takes them.
std::string_view name(Implementation implementation);
std::optional<Implementation> implementationNamed(std::string_view name);

// Whether this CPU (and this build) offers it; portable always.
bool isAvailable(Implementation implementation);
Implementation bestImplementation();
// What KV_SHA256_IMPLEMENTATION = `wanted` selects: the implementation it
// names if the CPU offers it, else (with a warning) the best; unset or
// empty, the best.
Implementation chosenImplementation(const char* wanted);
// What digests created from now on use: the one forced, else the one that
// KV_SHA256_IMPLEMENTATION selects, read once.
Implementation activeImplementation();
// Tests and benchmarks pin one implementation; nullopt returns to the
// default. An implementation the CPU lacks is refused (returns false).
bool forceImplementation(std::optional<Implementation> implementation);
CompressFunction compressFunction(Implementation implementation);

}  // namespace sha256::detail
