/*
 * Tunes glibc malloc with a fixed 4 MB mmap threshold and a trim of free memory; elsewhere both do
 * nothing.
 */
#include "HostAllocator.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HostAllocator {

void keepBigBlocksMapped()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

void releaseFreeArenas()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace HostAllocator
