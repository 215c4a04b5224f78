#pragma once
// The C library's allocator tuned for a site build, which makes and drops page texts of a few
// hundred kilobytes to some megabytes again and again.

namespace orv::generator {

// Keeps blocks up to 64 MiB on the heap instead of fresh memory mappings, and keeps up to
// 256 MiB of freed heap instead of giving it back at once, and lets the threads share a few
// arenas. Process-wide; call it at the start of main, before any thread (the arenas' limit is
// fixed when the second one is made), and again before a build. Calling it again changes
// nothing. Does nothing where the C library is not glibc.
void prepareAllocatorForBuild();

// Gives the heap the build freed back to the system (kept by the thresholds above while it
// runs): the window stays open for hours between builds. Does nothing where the C library is
// not glibc.
void releaseBuildMemory();

} // namespace orv::generator
