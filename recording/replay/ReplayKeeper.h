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

// Where a recording that shares the replay's encoder takes its packets: set and cleared by the
// recording's owner (any thread), called on the encode thread for every packet. Shared, so that
// either side may go first.
class ReplayForward {
public:
    using Sink = std::function<void(bool video, const AVPacket* packet, AVRational timeBase)>;
    // A stop waits at most this long for the encoder to hand out the pictures up to it.
    static constexpr int64_t kStopWaitNs = 1000000000;

    void set(Sink sink)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sink = std::move(sink);
        m_stopNs = 0;
        m_ended = nullptr;
    }
    // The recording stops at stopNs (steady clock): its packets go on until the encoder has
    // handed out the pictures captured up to then (x264 holds a few) or kStopWaitNs passed;
    // then no more, and ended runs (on the encode thread, or here when nothing is set).
    void stopAt(int64_t stopNs, std::function<void()> ended)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_sink) {
                m_stopNs = stopNs;
                m_ended = std::move(ended);
                return;
            }
        }
        if (ended)
            ended();
    }
    void operator()(bool video, const AVPacket* packet, AVRational timeBase)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sink)
            m_sink(video, packet, timeBase);
    }
    // Encode thread: the newest picture handed out was captured at pictureNs (0: not known);
    // closes the forward once its stop is reached or overdue, or at once when final.
    void reached(int64_t pictureNs, int64_t nowNs, bool final)
    {
        std::function<void()> ended;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_sink || (m_stopNs == 0 && !final))
                return;
            if (!final && pictureNs < m_stopNs && nowNs - m_stopNs < kStopWaitNs)
                return;
            m_sink = nullptr;
            m_stopNs = 0;
            ended = std::move(m_ended);
        }
        if (ended)
            ended();
    }

private:
    std::mutex m_lock;
    Sink m_sink;
    int64_t m_stopNs = 0; // 0: no stop asked for
    std::function<void()> m_ended;
};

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

    // A recording shares this encoder: its packets come through forward(), from a keyframe
    // that the next picture is made into (requestKeyframe(), any thread; the encode thread
    // takes the request with takeKeyframeRequest()). streams(): null until the encoder opened.
    const std::shared_ptr<ReplayForward>& forward() const { return m_forward; }
    void requestKeyframe() { m_keyframeWanted.store(true); }
    // The forward's first packets are the ring's last seconds (a recording that starts early),
    // sent on the encode thread before the next packet. Any thread.
    void requestEarlyStart() { m_earlyWanted.store(true); }
    bool takeKeyframeRequest() { return m_keyframeWanted.exchange(false); }
    ReplayStreamsRef streams() const;

private:
    struct Request {
        int64_t pressedNs;
        bool sinceLastSave;
        ReplaySource::Take done;
    };

    ReplayRing m_ring;
    ReplayStreamsRef m_streams; // written once on the encode thread, under m_lock
    std::shared_ptr<ReplayForward> m_forward = std::make_shared<ReplayForward>();
    std::atomic<bool> m_keyframeWanted{false};
    std::atomic<bool> m_earlyWanted{false};
    int64_t m_newestPictureNs = 0; // steady clock: when the newest picture packet came
    int64_t m_originNs = 0;        // the ring's time 0 on the steady clock, from serve()

    mutable std::mutex m_lock;
    std::vector<Request> m_requests; // under m_lock
    std::atomic<int> m_seconds;
    int m_appliedSeconds;
};
