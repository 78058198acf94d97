// The allocator's hold on freed memory: what a recording (and the process before it) freed
// goes back to the system instead of staying resident. Any thread; platform code in
// recording/platform/<os>/.
#pragma once

// Gives the pages of the allocator's free blocks back to the system (the start and the end
// of a recording).
void releaseFreeHeap();

// From now on blocks of a megabyte and more (pictures, the encoder's frames, the view's
// buffers) are mapped apart and unmapped when freed. Without it the allocator raises its
// own threshold to the largest block ever freed (a window's first frame buffers, tens of
// MB), and from then on every picture and encoder frame freed stays resident in the heap of
// the thread that allocated it, each thread its own. Once, first thing in the process.
void returnLargeBlocksWhenFreed();
