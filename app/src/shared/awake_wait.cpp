/*
 * Implements the processor check and the pause hint that the polling waits call between checks.
 */
#include "shared/awake_wait.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace awake_wait {

bool spareProcessors() {
  cpu_set_t set;
  // Counts only the processors this process may run on; a failed query reads as no spare ones.
  return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 4;
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace awake_wait
