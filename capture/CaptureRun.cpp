#include "capture/CaptureRun.h"

#include <QDebug>
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The picture as one subscription numbers it: the same picture when the number is the
// run's own, else a small copy of its description that keeps the original (and so its pooled
// buffer) alive.
PictureRef numberedFor(const std::shared_ptr<Picture>& picture, int number)
{
    if (picture->number == number)
        return picture;
    struct Renumbered {
        PictureRef original;
        Picture picture;
    };
    auto copy = std::make_shared<Renumbered>(Renumbered{picture, *picture});
    copy->picture.number = number;
    return PictureRef(copy, &copy->picture);
}

SoundBlockRef numberedFor(const std::shared_ptr<SoundBlock>& block, int number)
{
    if (block->number == number)
        return block;
    auto copy = std::make_shared<SoundBlock>(*block);
    copy->number = number;
    return copy;
}

} // namespace

CaptureRun::Subscription::Subscription(Subscription&& other) noexcept
    : m_run(std::move(other.m_run)), m_id(other.m_id), m_picturesBefore(other.m_picturesBefore)
{
    other.m_id = 0;
}

CaptureRun::Subscription& CaptureRun::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_run = std::move(other.m_run);
        m_id = other.m_id;
        m_picturesBefore = other.m_picturesBefore;
        other.m_id = 0;
    }
    return *this;
}

void CaptureRun::Subscription::reset()
{
    if (m_id == 0)
        return;
    if (std::shared_ptr<CaptureRun> run = m_run.lock())
        run->unsubscribe(m_id);
    m_run.reset();
    m_id = 0;
}

std::shared_ptr<CaptureRun> CaptureRun::create(bool muted, int volume)
{
    std::shared_ptr<CaptureRun> run(new CaptureRun(muted, volume));
    // The speaker is the first subscriber: each block is in the ring before anyone else has it.
    CaptureRun* raw = run.get();
    run->m_speaker = run->subscribe({{}, [raw](SoundBlockRef block) { raw->queuePlayback(std::move(block)); }});
    return run;
}

CaptureRun::CaptureRun(bool muted, int volume) : m_muted(muted), m_volume(volume) {}

CaptureRun::~CaptureRun() = default;

CaptureRun::Subscription CaptureRun::subscribe(Sinks sinks)
{
    const std::lock_guard<std::mutex> lock(m_handOutLock);
    const uint64_t id = m_nextId++;
    m_subscribers.push_back({id, std::move(sinks)});
    return Subscription(weak_from_this(), id, m_pictureNumber);
}

void CaptureRun::unsubscribe(uint64_t id)
{
    const std::lock_guard<std::mutex> lock(m_handOutLock);
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [id](const Subscriber& s) { return s.id == id; }),
                        m_subscribers.end());
}

void CaptureRun::handOutPicture(std::shared_ptr<Picture> picture)
{
    const std::lock_guard<std::mutex> lock(m_handOutLock);
    picture->number = ++m_pictureNumber;
    m_pictures.fetch_add(1);
    if (m_quit.load())
        return;
    for (Subscriber& s : m_subscribers) {
        const int number = ++s.pictures;
        if (s.sinks.picture)
            s.sinks.picture(numberedFor(picture, number));
    }
}

void CaptureRun::handOutSound(std::shared_ptr<SoundBlock> block)
{
    const std::lock_guard<std::mutex> lock(m_handOutLock);
    block->number = ++m_soundNumber;
    m_soundBlocks.fetch_add(1);
    for (Subscriber& s : m_subscribers) {
        const int number = ++s.sounds;
        if (s.sinks.sound)
            s.sinks.sound(numberedFor(block, number));
    }
}

void CaptureRun::requestQuit()
{
    m_quit.store(true);
    { const std::lock_guard<std::mutex> lock(m_playLock); }
    m_playReady.notify_all();
}

void CaptureRun::resetCounters()
{
    m_picturePackets.store(0);
    m_pictures.store(0);
    m_soundBlocks.store(0);
}

void CaptureRun::queuePlayback(SoundBlockRef block)
{
    if (!block || block->number < 1)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_playLock);
        m_playNewest = std::max(m_playNewest, block->number);
        m_ring[static_cast<size_t>(block->number % kRingSlots)] = std::move(block);
    }
    m_playReady.notify_all();
}

void CaptureRun::fillAudio(void* run, uint8_t* stream, int len)
{
    static_cast<CaptureRun*>(run)->fill(stream, len);
}

void CaptureRun::fill(uint8_t* stream, int len)
{
    std::memset(stream, 0, static_cast<size_t>(len));
    auto quiet = [this] { return m_quit.load() || m_muted; };
    if (quiet())
        return;
    SoundBlockRef block;
    {
        std::unique_lock<std::mutex> lock(m_playLock);
        // Playback keeps one block in hand: it plays the blocks before the newest. The first
        // callback of a run waits for two blocks rather than start a block late, but never
        // holds SDL's thread for long.
        if (m_readIndex.load() < 0 && m_playNewest < 2) {
            m_playReady.wait_for(lock, std::chrono::milliseconds(kFirstBlockWaitMs),
                                 [&] { return quiet() || m_playNewest >= 2; });
            if (quiet() || m_playNewest < 1)
                return;
        }
        const int newest = m_playNewest;
        int index = m_readIndex.load();
        if (index < 0) {
            index = std::max(1, newest - 1);
            qDebug("first audio");
        }
        // The ring holds the blocks newest - 4 .. newest: one further behind is gone (playback
        // stalled), and playback goes on from the block before the newest.
        if (newest - index >= kRingSlots)
            index = newest - 1;
        m_readIndex.store(index);
        // Caught up: block `index` is the one in hand, or still being made. Wait for the
        // next rather than replay old sound.
        if (index >= newest)
            return;
        block = m_ring[static_cast<size_t>(index % kRingSlots)];
        // Not there (its slot still refers to an older block): silence, and the same block
        // next time.
        if (!block || block->number != index)
            return;
        m_readIndex.store(index + 1);
    }
    SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(block->samples), AUDIO_S16SYS,
                       static_cast<Uint32>(std::min(len, SoundBlock::kBytes)), m_volume.load());
}
