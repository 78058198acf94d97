#include "gallery/ThumbnailMemory.h"

#include <atomic>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

namespace {
// Each mapping may count against the process's limit on mappings (65,530 by default) when the
// kernel cannot merge it with its neighbours; past this many, thumbnails go to the heap.
constexpr int kMaxMappings = 16384;
std::atomic<int> g_mappings{0};

// Made on the loader's thread, released wherever the image's last copy goes (usually the main
// thread, after a queued signal). The queue's own lock orders the two, but inside Qt, where a
// race detector cannot see it; the release/acquire pair on `address` states the order here too.
struct Pages {
    std::atomic<void*> address{nullptr};
    size_t bytes = 0;
};

void releasePages(void* info)
{
    auto* pages = static_cast<Pages*>(info);
    void* address = pages->address.load(std::memory_order_acquire);
    munmap(address, pages->bytes);
    delete pages;
    g_mappings.fetch_sub(1);
}
} // namespace

QImage thumbnailmemory::ownPages(const QImage& picture)
{
    if (picture.isNull())
        return QImage();
    if (g_mappings.fetch_add(1) >= kMaxMappings) {
        g_mappings.fetch_sub(1);
        return picture.copy();
    }
    const size_t bytes = size_t(picture.sizeInBytes());
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        g_mappings.fetch_sub(1);
        return picture.copy();
    }
    std::memcpy(address, picture.constBits(), bytes);
    auto* pages = new Pages;
    pages->bytes = bytes;
    pages->address.store(address, std::memory_order_release);
    QImage out(static_cast<uchar*>(address), picture.width(), picture.height(),
               picture.bytesPerLine(), picture.format(), releasePages, pages);
    if (out.isNull()) {
        releasePages(pages);
        return picture.copy();
    }
    out.setColorTable(picture.colorTable());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    return out;
}

void thumbnailmemory::releaseFreeHeap() { malloc_trim(0); }
