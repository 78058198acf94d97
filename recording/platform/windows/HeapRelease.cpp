#include "recording/HeapRelease.h"

#include <malloc.h>

void releaseFreeHeap() { _heapmin(); }
