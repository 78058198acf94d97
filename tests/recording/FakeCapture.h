// A stand-in for the capture thread in the recording tests: emits the capture thread's two
// hand-off signals from its own thread at the device's pace, in the exact hand-off format
// (packed YUV420P pictures from three rotating buffers, 8820-byte 16-bit stereo 44100 Hz
// blocks from a five-slot ring, both numbered from 1). Owned by the test.
#pragma once

#include "RecordingTestUtil.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class FakeCapture : public QThread {
    Q_OBJECT
public:
    // captureFps: pictures per second delivered (30 in the doubled 1080/60 mode).
    FakeCapture(int width, int height, int captureFps, double seconds)
        : m_width(width), m_height(height), m_fps(captureFps), m_seconds(seconds)
    {
        const size_t bytes = size_t(width) * height * 3 / 2;
        for (auto& b : m_pictures)
            b.resize(bytes);
        for (auto& r : m_ring)
            r.resize(17640);
        m_wrong.resize(bytes);
    }
    ~FakeCapture() override { wait(); }

    // Shade of captured picture n (1-based); the picture is flat apart from a moving bar.
    std::function<int(int)> shade = [](int n) { return 30 + (n * 37) % 180; };
    double toneHz = 440;
    int soundBlocks = -1;       // blocks to send; -1: as many as the seconds take
    int wrongSizeEvery = 0;     // after every n-th picture a 1280x720 one, all bytes 230
    int picturesSent() const { return m_sent.load(); }

signals:
    void updateAudioBuffer(uint8_t* buffer, int bufferSize, int audio_frame_count, int storage_idx);
    void updateDisplayBuffer(unsigned char* buffer, int width, int height, double fps, bool updateFPS,
                             int video_frame_count, int storage_idx, int pts);

protected:
    void run() override
    {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const int totalPictures = int(m_seconds * m_fps);
        const int totalBlocks = soundBlocks >= 0 ? soundBlocks : int(m_seconds * 20);
        int picture = 0, block = 0;
        std::fill(m_wrong.begin(), m_wrong.end(), uint8_t(230));
        while (picture < totalPictures || block < totalBlocks) {
            const auto nextPicture = start + microseconds(int64_t(1e6 * picture / m_fps));
            const auto nextBlock = start + milliseconds(50 * int64_t(block));
            const bool pictureFirst = picture < totalPictures && (block >= totalBlocks || nextPicture <= nextBlock);
            std::this_thread::sleep_until(pictureFirst ? nextPicture : nextBlock);
            if (pictureFirst) {
                ++picture;
                const int k = picture % 3;
                const std::vector<uint8_t> pic = rt::makePicture(m_width, m_height, picture, shade(picture));
                std::copy(pic.begin(), pic.end(), m_pictures[k].begin());
                emit updateDisplayBuffer(m_pictures[k].data(), m_width, m_height, double(m_fps),
                                         picture % 30 == 0, picture, k, picture * 1000 / m_fps);
                m_sent.fetch_add(1);
                // Right after it, under the same number, a picture of another size.
                if (wrongSizeEvery > 0 && picture % wrongSizeEvery == 0)
                    emit updateDisplayBuffer(m_wrong.data(), 1280, 720, m_fps, false, picture, k, 0);
            } else {
                ++block;
                const int k = block % 5;
                const std::vector<uint8_t> pcm = rt::makeTone(toneHz, 0.4, int64_t(block - 1) * 2205, 2205);
                std::copy(pcm.begin(), pcm.end(), m_ring[k].begin());
                emit updateAudioBuffer(m_ring[k].data(), 8820, block, k);
            }
        }
    }

private:
    int m_width, m_height, m_fps;
    double m_seconds;
    std::vector<uint8_t> m_pictures[3];
    std::vector<uint8_t> m_ring[5];
    std::vector<uint8_t> m_wrong;
    std::atomic<int> m_sent{0};
};
