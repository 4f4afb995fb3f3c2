// The only file that uses CPU-specific instructions; each such function
// carries its own target attribute, so nothing else needs special flags.
#include "services/sha256/sha256_blocks.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KV_SHA256_X86 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#include <sys/auxv.h>
#ifndef HWCAP_SHA2
#define HWCAP_SHA2 (1 << 6)
#endif
#define KV_SHA256_ARM 1
#endif

namespace sha256::detail {
namespace {

alignas(16) constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline std::uint32_t loadBigEndian(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

void compressPortable(std::uint32_t state[8], const unsigned char* block, std::size_t count) {
  for (; count > 0; --count, block += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = loadBigEndian(block + 4 * i);
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t bigSigma1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t choose = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + bigSigma1 + choose + roundConstants[i] + w[i];
      const std::uint32_t bigSigma0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = bigSigma0 + majority;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if KV_SHA256_X86

bool cpuHasShaExtensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    return false;
  }
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    return false;
  }
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
}

// The state lives in two registers as ABEF and CDGH, the layout that
// sha256rnds2 works on; each call runs two rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void compressShaExtensions(std::uint32_t state[8],
                                                                      const unsigned char* block,
                                                                      std::size_t count) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, block += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4];
#pragma clang loop unroll(full)
    for (int group = 0; group < 16; ++group) {
      if (group < 4) {
        w[group] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)), byteSwap);
      } else {
        __m128i next = _mm_sha256msg1_epu32(w[group & 3], w[(group + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4));
        w[group & 3] = _mm_sha256msg2_epu32(next, w[(group + 3) & 3]);
      }
      const __m128i wk = _mm_add_epi32(
          w[group & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(&roundConstants[4 * group])));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif  // KV_SHA256_X86

#if KV_SHA256_ARM

bool cpuHasSha2() { return (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0; }

// The four SHA-256 instructions, written out so that no compiler flag (and
// no particular arm_neon.h) is needed for them.
__attribute__((target("crypto"))) inline uint32x4_t hashUpper(uint32x4_t abcd, uint32x4_t efgh,
                                                              uint32x4_t wk) {
  __asm__("sha256h %q0, %q1, %2.4s" : "+w"(abcd) : "w"(efgh), "w"(wk));
  return abcd;
}
__attribute__((target("crypto"))) inline uint32x4_t hashLower(uint32x4_t efgh, uint32x4_t abcd,
                                                              uint32x4_t wk) {
  __asm__("sha256h2 %q0, %q1, %2.4s" : "+w"(efgh) : "w"(abcd), "w"(wk));
  return efgh;
}
__attribute__((target("crypto"))) inline uint32x4_t scheduleFirst(uint32x4_t w0, uint32x4_t w1) {
  __asm__("sha256su0 %0.4s, %1.4s" : "+w"(w0) : "w"(w1));
  return w0;
}
__attribute__((target("crypto"))) inline uint32x4_t scheduleSecond(uint32x4_t partial, uint32x4_t w2,
                                                                   uint32x4_t w3) {
  __asm__("sha256su1 %0.4s, %1.4s, %2.4s" : "+w"(partial) : "w"(w2), "w"(w3));
  return partial;
}

__attribute__((target("crypto"))) void compressArmSha2(std::uint32_t state[8],
                                                       const unsigned char* block, std::size_t count) {
  uint32x4_t abcd = vld1q_u32(&state[0]);
  uint32x4_t efgh = vld1q_u32(&state[4]);
  for (; count > 0; --count, block += 64) {
    const uint32x4_t abcdBefore = abcd;
    const uint32x4_t efghBefore = efgh;
    uint32x4_t w[4];
    for (int group = 0; group < 4; ++group) {
      w[group] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(block + 16 * group)));
    }
#pragma clang loop unroll(full)
    for (int group = 0; group < 16; ++group) {
      const uint32x4_t wk = vaddq_u32(w[group & 3], vld1q_u32(&roundConstants[4 * group]));
      if (group < 12) {
        w[group & 3] = scheduleFirst(w[group & 3], w[(group + 1) & 3]);
      }
      const uint32x4_t abcdRound = abcd;
      abcd = hashUpper(abcd, efgh, wk);
      efgh = hashLower(efgh, abcdRound, wk);
      if (group < 12) {
        w[group & 3] = scheduleSecond(w[group & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
      }
    }
    abcd = vaddq_u32(abcd, abcdBefore);
    efgh = vaddq_u32(efgh, efghBefore);
  }
  vst1q_u32(&state[0], abcd);
  vst1q_u32(&state[4], efgh);
}

#endif  // KV_SHA256_ARM

std::atomic<int> forced{-1};

}  // namespace

bool isAvailable(Implementation implementation) {
  switch (implementation) {
    case Implementation::portable:
      return true;
    case Implementation::x86ShaExtensions: {
#if KV_SHA256_X86
      static const bool available = cpuHasShaExtensions();
      return available;
#else
      return false;
#endif
    }
    case Implementation::armSha2: {
#if KV_SHA256_ARM
      static const bool available = cpuHasSha2();
      return available;
#else
      return false;
#endif
    }
  }
  return false;
}

Implementation bestImplementation() {
  for (const Implementation candidate : {Implementation::x86ShaExtensions, Implementation::armSha2}) {
    if (isAvailable(candidate)) {
      return candidate;
    }
  }
  return Implementation::portable;
}

Implementation activeImplementation() {
  const int pinned = forced.load(std::memory_order_relaxed);
  return pinned < 0 ? bestImplementation() : static_cast<Implementation>(pinned);
}

bool forceImplementation(std::optional<Implementation> implementation) {
  if (implementation && !isAvailable(*implementation)) {
    return false;
  }
  forced.store(implementation ? static_cast<int>(*implementation) : -1, std::memory_order_relaxed);
  return true;
}

CompressFunction compressFunction(Implementation implementation) {
  if (!isAvailable(implementation)) {
    return &compressPortable;
  }
  switch (implementation) {
#if KV_SHA256_X86
    case Implementation::x86ShaExtensions:
      return &compressShaExtensions;
#endif
#if KV_SHA256_ARM
    case Implementation::armSha2:
      return &compressArmSha2;
#endif
    default:
      return &compressPortable;
  }
}

}  // namespace sha256::detail
