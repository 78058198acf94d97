/*
 * Recycles picture buffers of one byte size at a time. acquire takes a buffer from the free list
 * or allocates one, and the deleter of the returned pointer puts it back or frees it. Both work on
 * a shared State, which the pool and each picture out on loan keep alive.
 */
#include "capture/PicturePool.h"

#include "capture/MediaSizes.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstring>
#include <mutex>
#include <vector>

struct PicturePool::State {
    explicit State(int keep) : keepFree(keep) {}
    ~State()
    {
        // Only idle buffers are left to free: a picture still held keeps the State alive, so none
        // is out by now.
        for (uint8_t* buffer : free)
            av_free(buffer);
    }

    const int keepFree;
    mutable std::mutex lock;
    size_t bytes = 0;            // size of the buffers in `free`
    std::vector<uint8_t*> free;
    int allocated = 0;
};

PicturePool::PicturePool(int keepFree) : m_state(std::make_shared<State>(keepFree)) {}

PicturePool::~PicturePool() = default;

std::shared_ptr<Picture> PicturePool::acquire(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const size_t bytes = media::pictureBytes(width, height);
    uint8_t* buffer = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // Compared by byte count, not by shape: 1280x720 and 720x1280 pictures can share buffers.
        if (m_state->bytes != bytes) {
            // Another size from now on: the old buffers fit nothing.
            for (uint8_t* old : m_state->free)
                av_free(old);
            m_state->free.clear();
            m_state->bytes = bytes;
        }
        if (!m_state->free.empty()) {
            // The buffer released last is reused first, and still holds its old pixels.
            buffer = m_state->free.back();
            m_state->free.pop_back();
        }
    }
    if (!buffer) {
        buffer = static_cast<uint8_t*>(av_malloc(bytes));
        if (!buffer)
            return nullptr;
        std::lock_guard<std::mutex> guard(m_state->lock);
        // Never lowered when a buffer is freed, so this is a running total and not the number
        // alive.
        ++m_state->allocated;
    }
    auto* picture = new Picture;
    picture->width = width;
    picture->height = height;
    picture->data = buffer;
    // The deleter holds the state: a picture released after the pool went still has a home.
    std::shared_ptr<State> state = m_state;
    return std::shared_ptr<Picture>(picture, [state, bytes](Picture* p) {
        uint8_t* data = p->data;
        delete p;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            // The size is checked again, as acquire may have moved on to another one while this
            // picture was held. With keepFree at 3, a release that finds three idle buffers frees
            // its own.
            if (state->bytes == bytes && static_cast<int>(state->free.size()) < state->keepFree) {
                state->free.push_back(data);
                return;
            }
        }
        av_free(data);
    });
}

int PicturePool::allocatedBuffers() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->allocated;
}

int PicturePool::freeBuffers() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return static_cast<int>(m_state->free.size());
}

// data must hold a full picture of media::pictureBytes bytes, with no padding between rows, as it
// is copied in one block.
PictureRef copyPicture(const uint8_t* data, int width, int height, int number)
{
    if (!data || width <= 0 || height <= 0)
        return nullptr;
    const size_t bytes = media::pictureBytes(width, height);
    auto storage = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(av_malloc(bytes)), &av_free);
    if (!storage)
        return nullptr;
    std::memcpy(storage.get(), data, bytes);
    auto* picture = new Picture;
    picture->width = width;
    picture->height = height;
    picture->number = number;
    picture->data = storage.get();
    // The deleter's copy of storage keeps the pixels alive as long as the picture; delete p
    // releases only the struct.
    return std::shared_ptr<const Picture>(picture, [storage](const Picture* p) { delete p; });
}
