// Storage for the pictures the capture thread hands out: acquire() gives a writable picture of
// one size whose storage comes back to the pool when the last PictureRef to it is dropped, on
// whichever thread that happens. Thread-safe; the pool's state lives as long as the newest of
// the pool and the pictures still held, so a picture may outlive the pool and the thread.
#pragma once

#include "capture/MediaBlocks.h"

#include <cstddef>
#include <memory>

class PicturePool {
public:
    // keepFree: how many released buffers are kept for reuse; more are freed. In a steady
    // stream each release is taken again by the next picture, so a few cover the bursts;
    // each one kept is a resident 1080p picture (3.1 MB).
    explicit PicturePool(int keepFree = 3);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A picture of width x height (planar YUV 4:2:0, alignment 1) that nobody else holds:
    // a released buffer of that size, or a new one. Its number and stamps are zero. Null only
    // when the memory is exhausted.
    std::shared_ptr<Picture> acquire(int width, int height);

    // Buffers allocated so far and buffers waiting for reuse (tests, diagnostics).
    int allocatedBuffers() const;
    int freeBuffers() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A picture with its own storage, outside any pool (tests, and consumers handed a plain
// buffer): a copy of the width x height YUV 4:2:0 picture at data.
PictureRef copyPicture(const uint8_t* data, int width, int height, int number);
