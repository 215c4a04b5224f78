#include "generator/BuildMemory.h"

// A header of the C library first: before it, __GLIBC__ is not defined and all below was left out.
#include <cstdlib>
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
    // Every build starts its threads anew and glibc gives a new thread an arena of its own (up
    // to eight per core): what the builds freed stayed spread over ever more arenas, and a
    // session's memory rose by megabytes with every build. A few arenas shared by the build's
    // threads keep it level, at no cost to be measured in the build's time.
    mallopt(M_ARENA_MAX, 4);
#endif
}

void releaseBuildMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace orv::generator
