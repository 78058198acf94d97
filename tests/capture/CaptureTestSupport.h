// Test helpers for the capture thread: a receiver on the main thread that copies what the
// thread lends (inside the slot, as every consumer must) and records the signal parameters.
#pragma once

#include "SanitizedBuild.h"
#include "capture/AudioVideoThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QVector>
#include <cstring>
#include <vector>

struct PictureRecord {
    unsigned char* buffer;
    int width;
    int height;
    double fps;
    bool updateFPS;
    int number;
    int storage;
    int pts;
    qint64 arrivalMs;
    double meanLuma;
    bool intact; // the buffer still held this picture after the slot had read it
};

struct BlockRecord {
    uint8_t* buffer;
    int size;
    int number;
    int storage;
    qint64 arrivalMs;
    bool intact;
};

class CaptureCollector : public QObject {
    Q_OBJECT
public:
    explicit CaptureCollector(AudioVideoThread* thread, int keepPictures = 0)
        : m_keepPictures(keepPictures)
    {
        clock.start();
        connect(thread, &AudioVideoThread::updateDisplayBuffer, this, &CaptureCollector::onPicture);
        connect(thread, &AudioVideoThread::updateAudioBuffer, this, &CaptureCollector::onBlock);
        connect(thread, &AudioVideoThread::audiovideofailed, this, [this] { ++failedSignals; });
        connect(thread, &QThread::finished, this, [this] { ++finishedSignals; });
    }

    QVector<PictureRecord> pictures;
    QVector<BlockRecord> blocks;
    std::vector<std::vector<uint8_t>> keptPictures; // the first keepPictures intact pictures, whole
    std::vector<int> keptNumbers;
    std::vector<int16_t> sound;                     // every block, concatenated
    int failedSignals = 0;
    int finishedSignals = 0;
    QElapsedTimer clock;

public slots:
    void onPicture(unsigned char* buffer, int width, int height, double fps, bool updateFPS, int number,
                   int storage, int pts)
    {
        const int lumaBytes = width * height;
        quint64 sum = 0;
        for (int i = 0; i < lumaBytes; i += 97)
            sum += buffer[i];
        const double mean = double(sum) / ((lumaBytes + 96) / 97);
        std::vector<uint8_t> copy;
        if (int(keptPictures.size()) < m_keepPictures) {
            const int bytes = lumaBytes + 2 * ((width + 1) / 2) * ((height + 1) / 2);
            copy.assign(buffer, buffer + bytes);
        }
        // As every late consumer must: a picture rewritten while it was read is not used.
        const bool intact = AudioVideoThread::isFrameIntact(storage, number);
        pictures.append({buffer, width, height, fps, updateFPS, number, storage, pts, clock.elapsed(), mean, intact});
        if (!copy.empty() && intact) {
            keptPictures.push_back(std::move(copy));
            keptNumbers.push_back(number);
        }
    }
    void onBlock(uint8_t* buffer, int size, int number, int storage)
    {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        sound.insert(sound.end(), samples, samples + size / 2);
        blocks.append({buffer, size, number, storage, clock.elapsed(), AudioVideoThread::isAudioBlockIntact(storage, number)});
    }

private:
    int m_keepPictures;
};

// Sanitizer builds run the capture path several times slower than real time: checks of
// rates and counts over time only hold in normal builds.
constexpr bool kSlowBuild = sanitized::kBuild;

// Runs the event loop until the predicate holds or the time is up; the limit is an event
// wait's (at least sanitized::eventMs()), as a busy machine may take far longer than here.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs)
{
    const int limitMs = sanitized::eventMs(timeoutMs);
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Stops a running thread the way the main window does and waits for finished.
inline bool stopAndWait(AudioVideoThread& thread, CaptureCollector& collector)
{
    AudioVideoThread::requestQuit();
    const bool ended = thread.wait(sanitized::eventMs(5000));
    QCoreApplication::sendPostedEvents();
    waitUntil([&] { return collector.finishedSignals > 0; }, 2000);
    return ended;
}
