// The only file that uses CPU-specific instructions; each such function
// carries its own target attribute, so nothing else needs special flags.
#include "services/sha256/sha256_blocks.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include <QtGlobal>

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

// The scalar rounds below are plain code and always inlined: in a function
// built for BMI2 their rotations become rorx, which leaves its source intact.
#define KV_INLINE [[gnu::always_inline]] inline

KV_INLINE std::uint32_t loadBigEndian(const unsigned char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::little) {
    word = __builtin_bswap32(word);
  }
  return word;
}

KV_INLINE std::uint32_t smallSigma0(std::uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
KV_INLINE std::uint32_t smallSigma1(std::uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }

struct Working {
  std::uint32_t a, b, c, d, e, f, g, h;
};

KV_INLINE Working startBlock(const std::uint32_t state[8]) {
  return {state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
}

KV_INLINE void endBlock(std::uint32_t state[8], const Working& v) {
  state[0] += v.a;
  state[1] += v.b;
  state[2] += v.c;
  state[3] += v.d;
  state[4] += v.e;
  state[5] += v.f;
  state[6] += v.g;
  state[7] += v.h;
}

// The value, as a sum the compiler may no longer regroup.
KV_INLINE std::uint32_t asIs(std::uint32_t x) {
  __asm__("" : "+r"(x));
  return x;
}

// Whether the scalar code may use BMI1's andn (~x & y): unlike x86's other
// logic instructions it overwrites neither operand, so no copy is needed
// of a value that is still wanted.
enum class AndNot { unavailable, available };

// One round; `wk` is the schedule word plus the round constant. The moves
// vanish where rounds are unrolled: each variable is only renamed.
//
// A round can start once the previous one has its new e and new a, so both
// sums add last what is ready last: bigSigma1(e) for e, bigSigma0(a) for a.
// The new a is the new e less d, plus the majority and bigSigma0(a); the
// majority is (b & c) + (a & (b ^ c)), two parts without a common bit, of
// which only one waits for a: (b & c) - d and that part are summed before
// the new e joins. With andn, b & c is b without the bits of b ^ c (one
// copy fewer), and the choice (~e & g) | (e & f) measured a little faster
// than g ^ (e & (f ^ g)). A compiler left to itself regroups the sums into
// fewer additions on a longer path.
template <AndNot andNot = AndNot::unavailable>
KV_INLINE void round(Working& v, std::uint32_t wk) {
  constexpr bool withAndNot = andNot == AndNot::available;
  const std::uint32_t bigSigma1 = std::rotr(v.e, 6) ^ std::rotr(v.e, 11) ^ std::rotr(v.e, 25);
  const std::uint32_t bigSigma0 = std::rotr(v.a, 2) ^ std::rotr(v.a, 13) ^ std::rotr(v.a, 22);
  const std::uint32_t choose = withAndNot ? asIs(~v.e & v.g) | (v.e & v.f) : v.g ^ (v.e & (v.f ^ v.g));
  const std::uint32_t newE = asIs(asIs(v.h + wk + v.d) + choose) + bigSigma1;
  const std::uint32_t bXorC = asIs(v.b ^ v.c);
  const std::uint32_t bAndC = withAndNot ? ~bXorC & v.b : v.b & v.c;
  const std::uint32_t majorityLessD = asIs(asIs(bAndC - v.d) + (v.a & bXorC));
  const std::uint32_t newA = asIs(newE + majorityLessD) + bigSigma0;
  v.h = v.g;
  v.g = v.f;
  v.f = v.e;
  v.e = newE;
  v.d = v.c;
  v.c = v.b;
  v.b = v.a;
  v.a = newA;
}

// Sixteen schedule words, each replaced by the one sixteen places later as
// the rounds reach it; all 64 rounds unrolled, so that the words stay in
// registers.
void compressPortable(std::uint32_t state[8], const unsigned char* block, std::size_t count) {
  for (; count > 0; --count, block += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = loadBigEndian(block + 4 * i);
    }
    Working v = startBlock(state);
#pragma clang loop unroll(full)
    for (int i = 0; i < 64; ++i) {
      if (i >= 16) {
        w[i & 15] += smallSigma1(w[(i - 2) & 15]) + w[(i - 7) & 15] + smallSigma0(w[(i - 15) & 15]);
      }
      round(v, w[i & 15] + roundConstants[i]);
    }
    endBlock(state, v);
  }
}

#if KV_SHA256_X86

struct X86Features {
  bool sha = false;
  bool avx = false;
  bool avx2AndBmi = false;
};

__attribute__((target("xsave"))) X86Features readX86Features() {
  X86Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    return features;
  }
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  // The AVX registers are usable only when the system saves them: OSXSAVE,
  // then the XMM and YMM state enabled in XCR0.
  const bool osxsave = (ecx & (1u << 27)) != 0;
  features.avx = ssse3 && osxsave && (ecx & (1u << 28)) != 0 && (_xgetbv(0) & 0x6) == 0x6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    return features;
  }
  features.sha = ssse3 && sse41 && (ebx & (1u << 29)) != 0;
  // AVX2, BMI1 for andn and BMI2 for rorx.
  features.avx2AndBmi = features.avx && (ebx & (1u << 5)) != 0 && (ebx & (1u << 3)) != 0 && (ebx & (1u << 8)) != 0;
  return features;
}

const X86Features& x86Features() {
  static const X86Features features = readX86Features();
  return features;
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

// The message schedule in vector registers, four words of one block per
// 128-bit lane: a 256-bit register carries two blocks side by side. Written
// with the compiler's generic vector operations, so that one piece of code
// serves both widths. Each helper needs at least AVX and is inlined into
// its caller, whose own target (AVX or AVX2) decides the instructions.
#define KV_VECTOR_INLINE [[gnu::always_inline]] inline __attribute__((target("avx")))

template <class Element, int lanes>
using Vector [[gnu::vector_size(16 * lanes)]] = Element;

// Picks words within each lane: 0 to 3 name the lane's words in `a`, 4 to 7
// its words in `b`.
template <int i0, int i1, int i2, int i3, class V>
KV_VECTOR_INLINE V perLane(V a, V b) {
  constexpr int words = sizeof(V) / 4;
  constexpr auto at = [](int pick, int lane) { return pick < 4 ? 4 * lane + pick : words + 4 * lane + pick - 4; };
  if constexpr (words == 4) {
    return __builtin_shufflevector(a, b, at(i0, 0), at(i1, 0), at(i2, 0), at(i3, 0));
  } else {
    return __builtin_shufflevector(a, b, at(i0, 0), at(i1, 0), at(i2, 0), at(i3, 0), at(i0, 1), at(i1, 1),
                                   at(i2, 1), at(i3, 1));
  }
}

// Words 0 to 3 of each lane from the block at `blocks + 64 * lane`.
template <int lanes>
KV_VECTOR_INLINE Vector<std::uint32_t, lanes> loadWords(const unsigned char* blocks) {
  using Bytes = Vector<unsigned char, 1>;
  Bytes first;
  std::memcpy(&first, blocks, sizeof first);
  if constexpr (lanes == 1) {
    return Vector<std::uint32_t, 1>(
        __builtin_shufflevector(first, first, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  } else {
    Bytes second;
    std::memcpy(&second, blocks + 64, sizeof second);
    return Vector<std::uint32_t, 2>(__builtin_shufflevector(first, second, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8,
                                                            15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20, 27,
                                                            26, 25, 24, 31, 30, 29, 28));
  }
}

// Round constants 4 * group to 4 * group + 3 in each lane.
template <int lanes>
KV_VECTOR_INLINE Vector<std::uint32_t, lanes> constantsOfGroup(int group) {
  Vector<std::uint32_t, 1> k;
  std::memcpy(&k, &roundConstants[4 * group], sizeof k);
  if constexpr (lanes == 1) {
    return k;
  } else {
    return __builtin_shufflevector(k, k, 0, 1, 2, 3, 0, 1, 2, 3);
  }
}

// sigma1 of words `from` and from + 1 of each lane, put at words `to` and
// to + 1, zero elsewhere. Each word is doubled into a 64-bit half, so that
// shifting the half rotates the word.
template <int from, int to, class V>
KV_VECTOR_INLINE V pairSigma1(V x) {
  using Halves [[gnu::vector_size(sizeof(V))]] = std::uint64_t;
  const V doubled = perLane<from, from, from + 1, from + 1>(x, x);
  const Halves halves = Halves(doubled);
  const V mixed = V((halves >> 17) ^ (halves >> 19)) ^ (doubled >> 10);  // in words 0 and 2
  if constexpr (to == 0) {
    return perLane<0, 2, 4, 4>(mixed, V{});
  } else {
    return perLane<4, 4, 0, 2>(mixed, V{});
  }
}

// Schedule words t to t + 3 of each lane from words t - 16 to t - 1.
template <class V>
KV_VECTOR_INLINE V nextScheduleWords(V w0, V w1, V w2, V w3) {
  const V back15 = perLane<1, 2, 3, 4>(w0, w1);
  const V back7 = perLane<1, 2, 3, 4>(w2, w3);
  const V sigma0 = (back15 >> 7) ^ (back15 << 25) ^ (back15 >> 18) ^ (back15 << 14) ^ (back15 >> 3);
  V next = w0 + back7 + sigma0;
  // Words t and t + 1 take sigma1 of t - 2 and t - 1; t + 2 and t + 3 of those two.
  next += pairSigma1<2, 0>(w3);
  next += pairSigma1<0, 2>(next);
  return next;
}

// One block per lane. The schedule of every lane, round constants added,
// comes from the vector unit and is kept for the rounds; the first block's
// rounds run while it is computed, in a loop of four unrolled groups, so
// that scalar and vector work overlap. The other lane's rounds follow with
// nothing left to compute, all 64 unrolled: their words are then at fixed
// places on the stack, which saves the registers of a loop. Unrolled as
// well, the first block's loop makes the code larger than the CPU's cache
// of decoded instructions, and a third slower.
template <int lanes, AndNot andNot>
KV_VECTOR_INLINE void compressLanes(std::uint32_t state[8], const unsigned char* blocks) {
  using V = Vector<std::uint32_t, lanes>;
  alignas(32) std::uint32_t wk[16][4 * lanes];
  V w[4];
  for (int i = 0; i < 4; ++i) {
    w[i] = loadWords<lanes>(blocks + 16 * i);
  }
  Working v = startBlock(state);
#pragma clang loop unroll(disable)
  for (int base = 0; base < 16; base += 4) {
#pragma clang loop unroll(full)
    for (int i = 0; i < 4; ++i) {
      const int group = base + i;
      const V sum = w[i] + constantsOfGroup<lanes>(group);
      std::memcpy(wk[group], &sum, sizeof sum);
      if (base < 12) {
        w[i] = nextScheduleWords(w[i], w[(i + 1) & 3], w[(i + 2) & 3], w[(i + 3) & 3]);
      }
#pragma clang loop unroll(full)
      for (int j = 0; j < 4; ++j) {
        round<andNot>(v, wk[group][j]);
      }
    }
  }
  endBlock(state, v);
  for (int lane = 1; lane < lanes; ++lane) {
    v = startBlock(state);
#pragma clang loop unroll(full)
    for (int i = 0; i < 64; ++i) {
      round<andNot>(v, wk[i / 4][4 * lane + i % 4]);
    }
    endBlock(state, v);
  }
}

// Two blocks at a time; an odd last one alone, in 128-bit registers.
__attribute__((target("avx2,bmi,bmi2"))) void compressAvx2(std::uint32_t state[8], const unsigned char* block,
                                                           std::size_t count) {
  for (; count >= 2; count -= 2, block += 128) {
    compressLanes<2, AndNot::available>(state, block);
  }
  if (count > 0) {
    compressLanes<1, AndNot::available>(state, block);
  }
}

__attribute__((target("avx"))) void compressAvx(std::uint32_t state[8], const unsigned char* block,
                                                std::size_t count) {
  for (; count > 0; --count, block += 64) {
    compressLanes<1, AndNot::unavailable>(state, block);
  }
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

Implementation defaultImplementation() {
  static const Implementation chosen = chosenImplementation(std::getenv("KV_SHA256_IMPLEMENTATION"));
  return chosen;
}

}  // namespace

std::string_view name(Implementation implementation) {
  switch (implementation) {
    case Implementation::portable:
      return "portable";
    case Implementation::x86ShaExtensions:
      return "x86-sha";
    case Implementation::x86Avx2:
      return "x86-avx2";
    case Implementation::x86Avx:
      return "x86-avx";
    case Implementation::armSha2:
      return "arm-sha2";
  }
  return "portable";
}

std::optional<Implementation> implementationNamed(std::string_view wanted) {
  for (const Implementation candidate : allImplementations) {
    if (name(candidate) == wanted) {
      return candidate;
    }
  }
  return std::nullopt;
}

Implementation chosenImplementation(const char* wanted) {
  const Implementation best = bestImplementation();
  if (wanted == nullptr || *wanted == '\0') {
    return best;
  }
  const std::optional<Implementation> named = implementationNamed(wanted);
  if (named && isAvailable(*named)) {
    return *named;
  }
  qWarning("KV_SHA256_IMPLEMENTATION=%s is not offered here; SHA-256 uses %s", wanted, name(best).data());
  return best;
}

bool isAvailable(Implementation implementation) {
  switch (implementation) {
    case Implementation::portable:
      return true;
    case Implementation::x86ShaExtensions:
#if KV_SHA256_X86
      return x86Features().sha;
#else
      return false;
#endif
    case Implementation::x86Avx2:
#if KV_SHA256_X86
      return x86Features().avx2AndBmi;
#else
      return false;
#endif
    case Implementation::x86Avx:
#if KV_SHA256_X86
      return x86Features().avx;
#else
      return false;
#endif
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
  for (const Implementation candidate : allImplementations) {
    if (isAvailable(candidate)) {
      return candidate;
    }
  }
  return Implementation::portable;
}

Implementation activeImplementation() {
  const int pinned = forced.load(std::memory_order_relaxed);
  return pinned < 0 ? defaultImplementation() : static_cast<Implementation>(pinned);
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
    case Implementation::x86Avx2:
      return &compressAvx2;
    case Implementation::x86Avx:
      return &compressAvx;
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
