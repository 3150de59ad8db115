#include "ui/memory_release.h"

#include <malloc.h>

namespace {

// Above glibc's default of 128 KiB, so that the small and middling blocks of the libraries
// stay as quick as ever; below a picture's planes, which are what piles up.
constexpr int kOwnMappingBytes = 1 << 20;
constexpr int kArenaTopBytes = 1 << 20;

}  // namespace

void LimitHeldMemory() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  mallopt(M_TRIM_THRESHOLD, kArenaTopBytes);
}

void ReturnFreedMemory() {
  malloc_trim(0);
}
