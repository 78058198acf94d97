/*
 * Passes the encoder's packets to the recording's forward and then into the ring, and answers save
 * requests from that ring. attach() installs the tap that does the passing. serve() has to be
 * called repeatedly on the encode thread, because it applies a new length, ends overdue stops and
 * releases waiting requests. Other threads leave their wishes in atomics or in the request list
 * under m_lock, so the ring needs no lock of its own.
 */
#include "recording/replay/ReplayKeeper.h"

#include "recording/EncodeWriter.h"
#include "recording/RecordingLog.h"

#include <QCoreApplication>

namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The ring corrects the seconds first (5 becomes 30), so both copies start equal to its length and
// serve() has nothing to apply.
ReplayKeeper::ReplayKeeper(int seconds, int64_t bitRate)
    : m_ring(seconds, bitRate), m_seconds(m_ring.seconds()), m_appliedSeconds(m_ring.seconds())
{
}

ReplayStreamsRef ReplayKeeper::streams() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_streams;
}

void ReplayKeeper::attach(EncodeWriter& writer)
{
    ReplayStreamsRef streams = ReplayStreams::fromEncoders(writer.videoEncoder(), writer.audioEncoder());
    if (!streams)
        qCDebug(lcRecording, "ReplayKeeper: no encoder parameters: the replay keeps nothing");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams = streams;
    }
    writer.setPacketTap([this, streams](bool video, const AVPacket* packet, AVRational timeBase) {
        if (!streams)
            return;
        // exchange() clears the wish, so the past is sent once. The current packet joins the ring
        // only further down, after this window was taken; otherwise the recording would get it
        // twice.
        if (m_earlyWanted.exchange(false)) {
            // The ring's window, from its keyframe, goes first; the recording continues from it.
            const ReplayRing::Window early = m_ring.takeForRecording();
            for (const ReplayPacketRef& p : early.packets)
                (*m_forward)(p->stream == ReplayPacket::Stream::Video, p->packet.get(), p->timeBase);
        }
        (*m_forward)(video, packet, timeBase);
        if (video && m_originNs != 0) {
            // With the origin at 5 s and pts plus duration 90 in a 1/60 time base, the picture
            // ends 1.5 s into the run, at 6.5 s on the steady clock, which compares directly with
            // a stop time.
            const int64_t endNs = m_originNs + av_rescale_q(packet->pts + packet->duration, timeBase, AVRational{1, 1000000000});
            m_forward->reached(endNs, nowNs(), false);
        }
        m_ring.add(ReplayPacket::make(video ? ReplayPacket::Stream::Video : ReplayPacket::Stream::Audio, packet,
                                      timeBase));
        if (video)
            m_newestPictureNs = nowNs();
    });
}

void ReplayKeeper::setSeconds(int seconds) { m_seconds.store(ReplayRing::validSeconds(seconds)); }

void ReplayKeeper::request(int64_t pressedNs, bool sinceLastSave, ReplaySource::Take done)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back({pressedNs, sinceLastSave, std::move(done)});
}

bool ReplayKeeper::hasRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_requests.empty();
}

void ReplayKeeper::serve(int64_t originNs, bool final)
{
    m_originNs = originNs;
    // A recording's stop that waits for pictures no encoder hands out any more ends here.
    m_forward->reached(0, nowNs(), final);
    // Done ahead of the early return below, so a new length applies without a save, and a save in
    // this pass already uses it.
    const int seconds = m_seconds.load();
    if (seconds != m_appliedSeconds) {
        m_ring.setSeconds(seconds);
        m_appliedSeconds = seconds;
    }
    std::vector<Request> ready;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_requests.empty())
            return;
        const int64_t now = nowNs();
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            // Origin 5 s and press 7.5 s give 2500000. With no origin, -1 never counts as reached:
            // the request waits out kPressWaitMs, and take() reads it as the newest picture.
            const int64_t pressUs = originNs != 0 ? (it->pressedNs - originNs) / 1000 : -1;
            const bool reached = pressUs >= 0 && m_ring.newestPictureEndUs() >= pressUs;
            if (final || reached || now - it->pressedNs >= int64_t(kPressWaitMs) * 1000000) {
                ready.push_back(std::move(*it));
                it = m_requests.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after the lock is released: streams() below locks m_lock again, which would deadlock if
    // it were still held.
    for (Request& r : ready) {
        const int64_t pressUs = originNs != 0 ? (r.pressedNs - originNs) / 1000 : -1;
        ReplayRing::Window window = m_ring.take(pressUs, r.sinceLastSave);
        qCDebug(lcRecording, "ReplayKeeper: a window of %.2f s (%d pictures) for a press %.0f ms ago",
                double(window.durationUs()) / 1e6, window.videoPackets(), double(nowNs() - r.pressedNs) / 1e6);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            continue;
        QMetaObject::invokeMethod(app, [done = std::move(r.done), window = std::move(window), streams = streams()]() mutable {
            done(std::move(window), std::move(streams));
        }, Qt::QueuedConnection);
    }
}
