#include "gallery/ThumbnailMemory.h"

// An ordinary copy: the decoder's holes around the thumbnails were measured with the Linux
// allocator only, and nothing here gives pages back.
QImage thumbnailmemory::ownPages(const QImage& picture) { return picture.copy(); }

void thumbnailmemory::releaseFreeHeap() {}
