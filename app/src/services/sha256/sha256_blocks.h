// SHA-256 block compression: portable code, and the CPU's own SHA
// instructions where it has them, chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sha256::detail {

enum class Implementation { portable, x86ShaExtensions, armSha2 };

// Runs the compression function over `count` whole 64-byte blocks.
using CompressFunction = void (*)(std::uint32_t state[8], const unsigned char* blocks,
                                  std::size_t count);

// Whether this CPU (and this build) offers it; portable always.
bool isAvailable(Implementation implementation);
Implementation bestImplementation();
// What digests created from now on use: the best one, unless forced.
Implementation activeImplementation();
// Tests pin one implementation; nullopt returns to the best one. An
// implementation the CPU lacks is refused (returns false).
bool forceImplementation(std::optional<Implementation> implementation);
CompressFunction compressFunction(Implementation implementation);

}  // namespace sha256::detail
