// The instant replay inside an encode thread: the ring of the packets its writer makes, and
// the save requests it answers from it. The ring and the answers belong to the encode thread;
// the seconds and the requests come from any thread (the main thread's save), under a lock of
// their own; each answer is delivered on the main thread.
#pragma once

#include "recording/replay/ReplayClip.h"
#include "recording/replay/ReplaySession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class EncodeWriter;

class ReplayKeeper {
public:
    // A request waits at most this long for the encoder to hand out the pictures up to its
    // press (x264 holds a few); then it takes what the ring has.
    static constexpr int kPressWaitMs = 500;

    ReplayKeeper(int seconds, int64_t bitRate);

    // Encode thread: the writer's packets go into the ring from now on, its streams with them.
    void attach(EncodeWriter& writer);
    // Any thread; applied at the encode thread's next pass.
    void setSeconds(int seconds);
    // Any thread: the window of the press at pressedNs (steady clock); done on the main thread.
    void request(int64_t pressedNs, bool sinceLastSave, ReplaySource::Take done);
    bool hasRequests() const;

    // Encode thread: answers the requests whose press the ring has reached, that waited long
    // enough, or all of them (final: the encoder stops). originNs: the steady clock instant of
    // the ring's time 0 (0: unknown, the window then ends at the newest picture).
    void serve(int64_t originNs, bool final);

    // Encode thread.
    const ReplayRing& ring() const { return m_ring; }

private:
    struct Request {
        int64_t pressedNs;
        bool sinceLastSave;
        ReplaySource::Take done;
    };

    ReplayRing m_ring;
    ReplayStreamsRef m_streams;
    int64_t m_newestPictureNs = 0; // steady clock: when the newest picture packet came

    mutable std::mutex m_lock;
    std::vector<Request> m_requests; // under m_lock
    std::atomic<int> m_seconds;
    int m_appliedSeconds;
};
