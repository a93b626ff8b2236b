#include "platform/Memory.h"

#include <cstdlib>  // for __GLIBC__

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(memory_sanitizer)
#define TENVAREL_GLIBC_HEAP 1
#endif
#else
#define TENVAREL_GLIBC_HEAP 1
#endif
#endif

#ifdef TENVAREL_GLIBC_HEAP
#include <malloc.h>
#endif

void PrepareHeap()
{
#ifdef TENVAREL_GLIBC_HEAP
    // Measured on starts with a million engines: the peak 474 MB instead of
    // 507, in the same time; with 100,000 engines no change either way.
    // Mapping blocks from 128 KB on kept 6 MB less at a million but took a
    // tenth longer; steps of 16 MB kept more memory for no time gained.
    mallopt(M_TOP_PAD, 4 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
