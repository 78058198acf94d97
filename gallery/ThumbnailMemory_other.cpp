#include <QtGlobal>
#if !defined(Q_OS_LINUX)

#include "gallery/ThumbnailMemory.h"

// The heaps of other platforms serve blocks of this size without keeping the decoder's holes
// around them; an ordinary copy is enough.
QImage thumbnailmemory::ownPages(const QImage& picture) { return picture.copy(); }

void thumbnailmemory::releaseFreeHeap() {}

#endif
