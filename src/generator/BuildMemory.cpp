#include "generator/BuildMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv::generator {

void prepareAllocatorForBuild()
{
#if defined(__GLIBC__)
    // Fixed values also stop glibc's own adjustment of the mapping threshold, which starts at
    // 128 KiB: every page text above it would be mapped, faulted in and unmapped again.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace orv::generator
