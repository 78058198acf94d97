#include "recording/HeapRelease.h"

#include <malloc.h>

void releaseFreeHeap() { malloc_trim(0); }

void returnLargeBlocksWhenFreed()
{
    // A fixed threshold also switches glibc's moving one off.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}
