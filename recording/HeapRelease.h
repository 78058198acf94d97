// Gives the pages of the allocator's free blocks back to the system at the end of a
// recording. Any thread; platform code in recording/platform/<os>/.
#pragma once

void releaseFreeHeap();
