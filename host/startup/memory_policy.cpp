#include "startup/memory_policy.h"

#include <malloc.h>

namespace {

// A few transfer blocks' worth of buffers stay with the process; the peak
// stays far below what the libraries themselves take.
constexpr int kTrimThreshold = 16 << 20;
constexpr int kTopPad = 1 << 20;

}  // namespace

void SetProcessMemoryPolicy() {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
}
