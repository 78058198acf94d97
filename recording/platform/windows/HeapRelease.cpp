#include "recording/HeapRelease.h"

#include <malloc.h>

void releaseFreeHeap() { _heapmin(); }

// The system heap already maps blocks this large apart.
void returnLargeBlocksWhenFreed() {}
