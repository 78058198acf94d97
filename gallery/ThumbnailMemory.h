// Memory of the thumbnail loader: each thumbnail's pixels in pages of their own, outside the
// allocator's heap, and the decoder's freed buffers handed back between loads. Any thread; an
// image from ownPages() owns its pages and frees them with its last copy, wherever that is.
#pragma once

#include <QImage>

namespace thumbnailmemory {
// A copy of `picture` (same format, size and bytes per line) whose pixels live in their own
// pages where the platform offers that, else an ordinary deep copy. A thousand thumbnails of
// about 240 KB each, made between the decoder's multi-megabyte buffers, otherwise sit in the
// heap among those buffers' holes, which the allocator keeps for good.
QImage ownPages(const QImage& picture);

// Gives the pages of the heap's free blocks back to the system (they stay mapped and are
// faulted in again on use). After a load the decoder's buffers, about 17 MB for a 1080p video,
// are free; kept resident, a list of a thousand thumbnails carried about 45 MB of them.
void releaseFreeHeap();
} // namespace thumbnailmemory
