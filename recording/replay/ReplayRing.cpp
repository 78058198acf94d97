#include "recording/replay/ReplayRing.h"

#include "recording/RecordingLog.h"

#include <algorithm>

namespace {

constexpr AVRational kMicroseconds{1, 1000000};

int64_t toUs(int64_t seconds) { return seconds * 1000000; }

} // namespace

std::shared_ptr<const ReplayPacket> ReplayPacket::make(Stream stream, const AVPacket* packet, AVRational timeBase)
{
    if (!packet || packet->size <= 0 || timeBase.num <= 0 || timeBase.den <= 0)
        return nullptr;
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE)
        return nullptr;
    auto made = std::make_shared<ReplayPacket>();
    made->packet = ff::makePacket();
    if (!made->packet)
        return nullptr;
    // A reference to the encoder's buffer, shared with the recording's file: nobody writes
    // into a packet's data once the encoder handed it out.
    const int ret = av_packet_ref(made->packet.get(), packet);
    if (ret < 0) {
        REC_LOG_FAIL("ReplayRing", "av_packet_ref", ret);
        return nullptr;
    }
    made->stream = stream;
    made->timeBase = timeBase;
    made->startUs = av_rescale_q(ts, timeBase, kMicroseconds);
    made->endUs = av_rescale_q(ts + std::max<int64_t>(0, packet->duration), timeBase, kMicroseconds);
    made->key = stream == Stream::Audio || (packet->flags & AV_PKT_FLAG_KEY) != 0;
    made->bytes = packet->size;
    return made;
}

int ReplayRing::Window::videoPackets() const
{
    return int(std::count_if(packets.begin(), packets.end(),
                             [](const ReplayPacketRef& p) { return p->stream == ReplayPacket::Stream::Video; }));
}

int ReplayRing::validSeconds(int seconds)
{
    return seconds >= kMinSeconds && seconds <= kMaxSeconds ? seconds : kDefaultSeconds;
}

int64_t ReplayRing::byteLimit(int seconds, int64_t bitRate)
{
    const auto share = int64_t(kByteShare * double(validSeconds(seconds)) * double(std::max<int64_t>(0, bitRate)) / 8.0);
    return std::min(share, kMaxBytes);
}

ReplayRing::ReplayRing(int seconds, int64_t bitRate)
    : m_seconds(validSeconds(seconds)), m_bitRate(bitRate), m_byteLimit(byteLimit(m_seconds, bitRate))
{
}

void ReplayRing::setSeconds(int seconds)
{
    m_seconds = validSeconds(seconds);
    m_byteLimit = byteLimit(m_seconds, m_bitRate);
    trim();
}

void ReplayRing::clear()
{
    m_video.clear();
    m_audio.clear();
    m_bytes = 0;
    m_newestEndUs = 0;
    m_lastTakeEndUs = -1;
}

int64_t ReplayRing::spanUs() const
{
    return m_video.empty() ? 0 : m_newestEndUs - m_video.front()->startUs;
}

size_t ReplayRing::secondKeyframe() const
{
    for (size_t i = 1; i < m_video.size(); ++i)
        if (m_video[i]->key)
            return i;
    return m_video.size();
}

void ReplayRing::add(ReplayPacketRef packet)
{
    if (!packet)
        return;
    if (packet->stream == ReplayPacket::Stream::Video) {
        if (m_video.empty() && !packet->key)
            return; // nothing to decode it from
        m_video.push_back(packet);
    } else {
        m_audio.push_back(packet);
    }
    m_bytes += packet->bytes;
    m_newestEndUs = std::max(m_newestEndUs, packet->endUs);
    trim();
}

void ReplayRing::dropAudioBefore(int64_t us)
{
    while (!m_audio.empty() && m_audio.front()->startUs < us) {
        m_bytes -= m_audio.front()->bytes;
        m_audio.pop_front();
    }
}

void ReplayRing::dropFirstGroup()
{
    const size_t next = secondKeyframe();
    for (size_t i = 0; i < next; ++i) {
        m_bytes -= m_video.front()->bytes;
        m_video.pop_front();
    }
}

void ReplayRing::trim()
{
    // Time: the newest keyframe that still leaves seconds() (and the slack) behind it is where
    // the ring starts, so it holds that much and at most one group of pictures more.
    const int64_t horizonUs = m_newestEndUs - toUs(m_seconds) - kSlackUs;
    for (size_t next = secondKeyframe(); next < m_video.size() && m_video[next]->startUs <= horizonUs;
         next = secondKeyframe())
        dropFirstGroup();
    // Bytes: whole groups go first; a single group over the bound goes whole, and the pictures
    // start again at the next keyframe.
    while (m_bytes > m_byteLimit && !m_video.empty()) {
        if (secondKeyframe() < m_video.size()) {
            dropFirstGroup();
        } else {
            for (const ReplayPacketRef& p : m_video)
                m_bytes -= p->bytes;
            m_video.clear();
        }
    }
    // Sound before the first picture cannot be in a clip, which starts at a keyframe; without
    // pictures the sound keeps the same time and byte bounds by itself.
    if (!m_video.empty())
        dropAudioBefore(m_video.front()->startUs);
    else
        dropAudioBefore(horizonUs);
    while (m_bytes > m_byteLimit && !m_audio.empty()) {
        m_bytes -= m_audio.front()->bytes;
        m_audio.pop_front();
    }
}

ReplayRing::Window ReplayRing::takeWindow(int64_t endUs, bool sinceLastSave, bool forSave)
{
    Window window;
    if (m_video.empty())
        return window;
    const int64_t newest = newestPictureEndUs();
    const int64_t end = endUs < 0 ? newest : std::min(endUs, newest);
    int64_t wantedStart = end - toUs(m_seconds);
    if (sinceLastSave && m_lastTakeEndUs >= 0)
        wantedStart = std::max(wantedStart, m_lastTakeEndUs);
    window.requestedStartUs = wantedStart;
    if (wantedStart >= end) {
        window.nothingSinceLastTake = true;
        return window;
    }

    // The last keyframe at or before the wanted start: the clip begins at most one group of
    // pictures early. A ring that holds less than asked starts at its first keyframe.
    size_t first = 0;
    for (size_t i = 0; i < m_video.size() && m_video[i]->startUs <= wantedStart; ++i)
        if (m_video[i]->key)
            first = i;
    const int64_t start = m_video[first]->startUs;
    if (start >= end)
        return window;

    auto video = m_video.begin() + std::ptrdiff_t(first);
    auto audio = std::find_if(m_audio.begin(), m_audio.end(),
                              [start](const ReplayPacketRef& p) { return p->startUs >= start; });
    // Both streams in time order; a picture goes before the sound that starts with it.
    for (;;) {
        const bool videoLeft = video != m_video.end() && (*video)->startUs < end;
        const bool audioLeft = audio != m_audio.end() && (!forSave || (*audio)->startUs < end);
        if (!videoLeft && !audioLeft)
            break;
        if (videoLeft && (!audioLeft || (*video)->startUs <= (*audio)->startUs)) {
            window.endUs = std::max(window.endUs, (*video)->endUs);
            window.packets.push_back(*video++);
        } else {
            window.packets.push_back(*audio++);
        }
    }
    window.startUs = start;
    if (forSave)
        m_lastTakeEndUs = window.endUs;
    return window;
}
