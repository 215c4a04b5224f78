#pragma once
// The C library's allocator tuned for a site build, which makes and drops page texts of a few
// hundred kilobytes to some megabytes again and again.

namespace orv::generator {

// Keeps blocks up to 64 MiB on the heap instead of fresh memory mappings, and keeps up to
// 256 MiB of freed heap instead of giving it back at once. Process-wide; call it once before
// the first build (at program start, or at the start of a command that builds). Calling it again
// changes nothing. Does nothing where the C library is not glibc.
void prepareAllocatorForBuild();

} // namespace orv::generator
