/*
 * Copies a picture's pixels into an anonymous private mapping and wraps that mapping in a QImage,
 * which calls releasePages to unmap it once the last copy is gone.
 */
#include <QtGlobal>
#if defined(Q_OS_LINUX)

#include "gallery/ThumbnailMemory.h"

#include <cstring>
#include <malloc.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace {
struct Pages {
    void* address;
    size_t bytes;
};

void releasePages(void* info)
{
    auto* pages = static_cast<Pages*>(info);
    munmap(pages->address, pages->bytes);
    delete pages;
}
} // namespace

QImage thumbnailmemory::ownPages(const QImage& picture)
{
    if (picture.isNull())
        return QImage();
    const size_t bytes = size_t(picture.sizeInBytes());
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return picture.copy();
    std::memcpy(address, picture.constBits(), bytes);
    auto* pages = new Pages{address, bytes};
    QImage out(static_cast<uchar*>(address), picture.width(), picture.height(),
               picture.bytesPerLine(), picture.format(), releasePages, pages);
    // A null image has not taken the mapping over, so it is released by hand before the heap copy
    // is made instead.
    if (out.isNull()) {
        releasePages(pages);
        return picture.copy();
    }
    // The constructor took only pixels, size, stride and format; without its colour table an
    // indexed picture would lose its colours.
    out.setColorTable(picture.colorTable());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    return out;
}

void thumbnailmemory::releaseFreeHeap() { malloc_trim(0); }

#endif
