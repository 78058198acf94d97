// A stand-in for the capture thread in the recording tests: hands out pictures and sound
// blocks by reference from its own thread at the device's pace, as the capture thread does
// (YUV420P pictures, 50 ms 16-bit stereo 44100 Hz blocks, both numbered from 1, without
// capture instants). Owned by the test.
#pragma once

#include "RecordingTestUtil.h"

#include "capture/MediaBlocks.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace rt {

// A picture that owns a copy of the given bytes (width x height YUV420P).
inline PictureRef pictureRef(const std::vector<uint8_t>& bytes, int width, int height, int number, int ptsMs = 0)
{
    struct Owned {
        Picture picture;
        std::vector<uint8_t> bytes;
    };
    auto owned = std::make_shared<Owned>();
    owned->bytes = bytes;
    owned->picture.width = width;
    owned->picture.height = height;
    owned->picture.number = number;
    owned->picture.ptsMs = ptsMs;
    owned->picture.data = owned->bytes.data();
    return PictureRef(owned, &owned->picture);
}

// A picture over bytes shared with other pictures (no copy).
inline PictureRef sharedPictureRef(std::shared_ptr<const std::vector<uint8_t>> bytes, int width, int height,
                                   int number, int ptsMs = 0)
{
    struct Shared {
        Picture picture;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
    };
    auto shared = std::make_shared<Shared>();
    shared->bytes = std::move(bytes);
    shared->picture.width = width;
    shared->picture.height = height;
    shared->picture.number = number;
    shared->picture.ptsMs = ptsMs;
    shared->picture.data = const_cast<uint8_t*>(shared->bytes->data());
    return PictureRef(shared, &shared->picture);
}

// A sound block holding the given 16-bit stereo samples (at most one block's worth).
inline SoundBlockRef soundRef(const std::vector<uint8_t>& pcm, int number)
{
    auto block = std::make_shared<SoundBlock>();
    block->number = number;
    std::memcpy(block->samples, pcm.data(), std::min<size_t>(pcm.size(), sizeof block->samples));
    return block;
}

} // namespace rt

class FakeCapture : public QThread {
    Q_OBJECT
public:
    // captureFps: pictures per second delivered (30 in the doubled 1080/60 mode).
    FakeCapture(int width, int height, int captureFps, double seconds)
        : m_width(width), m_height(height), m_fps(captureFps), m_seconds(seconds)
    {
        m_wrong.assign(size_t(1280) * 720 * 3 / 2, uint8_t(230));
    }
    ~FakeCapture() override { wait(); }

    // Shade of captured picture n (1-based); the picture is flat apart from a moving bar.
    std::function<int(int)> shade = [](int n) { return 30 + (n * 37) % 180; };
    double toneHz = 440;
    int soundBlocks = -1;       // blocks to send; -1: as many as the seconds take
    int wrongSizeEvery = 0;     // after every n-th picture a 1280x720 one, all bytes 230
    // When above 0: that many pictures are made before the clock starts and handed out in
    // turn (numbered on), so that making them never holds the hand-out behind real time (a
    // sanitized build makes a 1280x720 picture slower than 60 a second).
    int picturesMadeAhead = 0;
    int picturesSent() const { return m_sent.load(); }
    // Ends the run before its seconds are over (any thread).
    void stop() { m_stop.store(true); }
    // How far behind its schedule (milliseconds) the latest picture or block was handed out
    // at worst, and the steady clock's instant its schedule starts (0 before the start): a busy
    // machine makes this thread late, and what the recording then does is a speed figure.
    int64_t mostLateMs() const { return m_mostLateUs.load() / 1000; }
    int64_t startNs() const { return m_startNs.load(); }

signals:
    void pictureReady(PictureRef picture);
    void soundReady(SoundBlockRef block);

protected:
    void run() override
    {
        using namespace std::chrono;
        std::vector<std::shared_ptr<const std::vector<uint8_t>>> ahead;
        for (int n = 1; n <= picturesMadeAhead; ++n)
            ahead.push_back(std::make_shared<const std::vector<uint8_t>>(rt::makePicture(m_width, m_height, n, shade(n))));
        const auto start = steady_clock::now();
        m_startNs.store(duration_cast<nanoseconds>(start.time_since_epoch()).count());
        const int totalPictures = int(m_seconds * m_fps);
        const int totalBlocks = soundBlocks >= 0 ? soundBlocks : int(m_seconds * 20);
        int picture = 0, block = 0;
        while ((picture < totalPictures || block < totalBlocks) && !m_stop.load()) {
            const auto nextPicture = start + microseconds(int64_t(1e6 * picture / m_fps));
            const auto nextBlock = start + milliseconds(50 * int64_t(block));
            const bool pictureFirst = picture < totalPictures && (block >= totalBlocks || nextPicture <= nextBlock);
            std::this_thread::sleep_until(pictureFirst ? nextPicture : nextBlock);
            const int64_t lateUs = duration_cast<microseconds>(steady_clock::now() - (pictureFirst ? nextPicture : nextBlock)).count();
            if (lateUs > m_mostLateUs.load())
                m_mostLateUs.store(lateUs);
            if (pictureFirst) {
                ++picture;
                if (ahead.empty()) {
                    const std::vector<uint8_t> pic = rt::makePicture(m_width, m_height, picture, shade(picture));
                    emit pictureReady(rt::pictureRef(pic, m_width, m_height, picture, picture * 1000 / m_fps));
                } else {
                    emit pictureReady(rt::sharedPictureRef(ahead[size_t(picture - 1) % ahead.size()], m_width,
                                                           m_height, picture, picture * 1000 / m_fps));
                }
                m_sent.fetch_add(1);
                // Right after it, under the same number, a picture of another size.
                if (wrongSizeEvery > 0 && picture % wrongSizeEvery == 0)
                    emit pictureReady(rt::pictureRef(m_wrong, 1280, 720, picture));
            } else {
                ++block;
                const std::vector<uint8_t> pcm = rt::makeTone(toneHz, 0.4, int64_t(block - 1) * 2205, 2205);
                emit soundReady(rt::soundRef(pcm, block));
            }
        }
    }

private:
    int m_width, m_height, m_fps;
    double m_seconds;
    std::vector<uint8_t> m_wrong;
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_mostLateUs{0};
    std::atomic<int64_t> m_startNs{0};
};
