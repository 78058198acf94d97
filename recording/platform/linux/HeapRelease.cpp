#include "recording/HeapRelease.h"

#include <malloc.h>

void releaseFreeHeap() { malloc_trim(0); }
