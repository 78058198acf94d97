// Test helpers for the capture thread: a subscriber that records on the main thread what the
// thread hands out to it (pictures and sound blocks by reference, the measured rates) and keeps
// the first pictures it is asked to keep.
#pragma once

#include "SanitizedBuild.h"
#include "capture/AudioVideoThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVector>
#include <cstring>
#include <vector>

// QCOMPARE's text for a stage: its name.
namespace QTest {
template <> inline char* toString(const CaptureStage& stage)
{
    return qstrdup(qPrintable(captureStageName(stage)));
}
} // namespace QTest

struct PictureRecord {
    const uint8_t* data; // where its storage was: pooled storage shows up again once free
    int width;
    int height;
    int number;
    int pts;
    int64_t readInstantNs;
    int64_t captureInstantNs;
    qint64 arrivalMs;
    double meanLuma;
};

struct BlockRecord {
    int number;
    bool silent;
    int64_t captureInstantNs;
    qint64 arrivalMs;
};

struct RateRecord {
    double fps;
    int picturesBefore; // pictures received when the rate arrived
    qint64 arrivalMs;
};

class CaptureCollector : public QObject {
    Q_OBJECT
public:
    explicit CaptureCollector(AudioVideoThread* thread, int keepPictures = 0)
        : m_keepPictures(keepPictures)
    {
        clock.start();
        // Posted from the capture thread, in order; dropped once the collector is gone.
        m_feed = thread->captureRun().subscribe(
            {[this](PictureRef p) { QMetaObject::invokeMethod(this, [this, p] { onPicture(p); }, Qt::QueuedConnection); },
             [this](SoundBlockRef b) { QMetaObject::invokeMethod(this, [this, b] { onBlock(b); }, Qt::QueuedConnection); }});
        connect(thread, &AudioVideoThread::rateMeasured, this,
                [this](double fps) { rates.append({fps, pictures.size(), clock.elapsed()}); });
        connect(thread, &AudioVideoThread::audiovideofailed, this, [this](CaptureFailure f) {
            ++failedSignals;
            lastFailure = f;
        });
        connect(thread, &QThread::finished, this, [this] { ++finishedSignals; });
    }

    QVector<PictureRecord> pictures;
    QVector<BlockRecord> blocks;
    QVector<RateRecord> rates;
    std::vector<PictureRef> keptPictures;   // the first keepPictures pictures, held
    std::vector<int16_t> sound;             // every block, concatenated
    int failedSignals = 0;
    CaptureFailure lastFailure;
    int finishedSignals = 0;
    QElapsedTimer clock;

    // Ends the subscription: nothing is handed to it afterwards (what was posted still comes).
    void unsubscribe() { m_feed.reset(); }

    static double meanLuma(const Picture& p)
    {
        const int lumaBytes = p.width * p.height;
        quint64 sum = 0;
        for (int i = 0; i < lumaBytes; i += 97)
            sum += p.y()[i];
        return double(sum) / ((lumaBytes + 96) / 97);
    }

public slots:
    void onPicture(PictureRef picture)
    {
        pictures.append({picture->data, picture->width, picture->height, picture->number, picture->ptsMs,
                         picture->readInstantNs, picture->captureInstantNs, clock.elapsed(), meanLuma(*picture)});
        if (int(keptPictures.size()) < m_keepPictures)
            keptPictures.push_back(std::move(picture));
    }
    void onBlock(SoundBlockRef block)
    {
        sound.insert(sound.end(), block->samples, block->samples + SoundBlock::kFrames * 2);
        blocks.append({block->number, block->silent, block->captureInstantNs, clock.elapsed()});
    }

private:
    int m_keepPictures;
    CaptureRun::Subscription m_feed;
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

// Records the virtual speaker's monitor of the current sound server as raw 16-bit stereo at
// 44.1 kHz on the recorder's standard output; false when parec did not start.
inline bool startSpeakerRecorder(QProcess& recorder)
{
    recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("vsink.monitor"), QStringLiteral("--raw"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    return recorder.waitForStarted(sanitized::eventMs());
}

// Stops a running thread the way the main window does and waits for finished.
inline bool stopAndWait(AudioVideoThread& thread, CaptureCollector& collector)
{
    thread.requestQuit();
    const bool ended = thread.wait(sanitized::eventMs(5000));
    QCoreApplication::sendPostedEvents();
    waitUntil([&] { return collector.finishedSignals > 0; }, 2000);
    return ended;
}
