#include "recording/RecordingSession.h"

#include "analytics/DebugLogger.h"
#include "capture/AudioVideoThread.h"
#include "recording/EncodeThread.h"
#include "recording/MicRecorder.h"
#include "recording/replay/ReplayKeeper.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>
#include <QJsonObject>
#include <QPointer>

extern "C" {
#include <libavutil/error.h>
}

RecordingSession::RecordingSession(QObject* parent)
    : QObject(parent), m_mic(new MicRecorder())
{
    m_mic->setParent(this);
}

RecordingSession::~RecordingSession()
{
    if (m_recording && !m_stopping)
        stop(StopReason::PictureLost);
    if (m_encoder) {
        if (m_encoder->wait(30000))
            delete m_encoder;
        else
            qDebug() << "encode thread did not finish in time";
        m_encoder = nullptr;
    }
}

bool RecordingSession::isFinishingFile() const
{
    return m_encoder && !m_encoder->isFinished();
}

bool RecordingSession::start(AudioVideoThread* source, int width, int height, int fps, const QString& path,
                             EncodeThread* replayEncoder, bool earlyStart)
{
    // The previous recording's encoder may still be copying the shared temporary file into
    // its final file; a new one starts only once it has finished.
    if (isFinishingFile()) {
        qDebug() << "previous recording still finishing";
        return false;
    }
    // Its finished() may still be queued behind this click: its file is announced before it goes.
    if (m_encoder)
        publish(m_encoder);
    delete m_encoder;
    m_encoder = nullptr;

    m_width = width;
    m_height = height;
    m_fps = fps;
    QJsonObject info;
    info.insert(QStringLiteral("FPS"), QString::number(fps));
    info.insert(QStringLiteral("resolution"), QString::number(height));
    DebugLogger::instance()->logInfoEvent(QStringLiteral("Record start"), info);

    m_start = std::chrono::steady_clock::now();
    m_encoder = new EncodeThread(width, height, fps, path.left(path.size() - 4));
    ReplayKeeper* replay = replayEncoder ? replayEncoder->replay() : nullptr;
    const ReplayStreamsRef shared = replay ? replay->streams() : nullptr;
    if (shared) {
        // The replay's encoder makes this recording's pictures and sound, its microphone mix too.
        m_encoder->shareEncoder(shared);
        m_mic->setMixer(replayEncoder->microphoneMixer());
        EncodeThread* encoder = m_encoder;
        m_sharedFeed = replay->forward();
        m_sharedFeed->set([encoder](bool video, const AVPacket* packet, AVRational timeBase) {
            encoder->addEncoded(video, packet, timeBase);
        });
        if (earlyStart)
            replay->requestEarlyStart();
        else
            replay->requestKeyframe();
    } else {
        m_mic->setMixer(m_encoder->microphoneMixer());
    }
    m_published = false;
    // finished() is emitted on the encode thread and arrives queued, after the file is complete.
    // The encoder (a main-thread object) is the context: its delivery goes with it when it is
    // deleted, so a late one never meets another encoder at the same address.
    connect(m_encoder, &QThread::finished, m_encoder, [this, encoder = m_encoder] { publish(encoder); });
    // Kept past the stop: the final file is written after it, and its failure is reported
    // too. A report that arrives once a newer recording runs concerns the older one only.
    const int serial = ++m_serial;
    connect(m_encoder, &EncodeThread::write_failed, this, [this, serial, path](bool keptForRecovery) {
        emit writeFailed(keptForRecovery, path, serial == m_serial);
    });

    // The encode thread takes each picture and block on the capture thread, right after it
    // was made: queued through a busy main thread they would arrive late and bunched. Its
    // entry points only keep the reference under their own locks and wake the encoder. The
    // subscription numbers both from 1: the first picture and block are this recording's.
    // While it runs, the capture waits out a stall of the picture for up to kStallLimitMs:
    // the file goes on over the gap instead of ending with it.
    m_lastPictureNs.store(0);
    if (source) {
        EncodeThread* encoder = m_encoder;
        auto noted = [this](const PictureRef& picture) { m_lastPictureNs.store(picture->readInstantNs); };
        if (!shared) {
            m_feed = source->captureRun().subscribe({[noted, encoder](PictureRef picture) {
                                                         noted(picture);
                                                         encoder->addPicture(std::move(picture));
                                                     },
                                                     [encoder](SoundBlockRef block) { encoder->addSoundBlock(std::move(block)); }});
        } else {
            // The replay's encoder feeds the file; this only notes how far the pictures came.
            m_feed = source->captureRun().subscribe({[noted](PictureRef picture) { noted(picture); }, [](SoundBlockRef) {}});
        }
        m_run = source->sharedRun();
        source->captureRun().setStallLimitMs(kStallLimitMs);
        const QPointer<AudioVideoThread> thread(source);
        m_captureEnded = connect(source, &QThread::finished, this, [this, thread, serial] {
            if (serial != m_serial)
                return; // a late word about an older recording's capture
            const CaptureFailure failure = thread ? thread->failure() : CaptureFailure{};
            sourceEnded(failure.stage == CaptureStage::Read && failure.code == AVERROR(ETIMEDOUT));
        });
    }
    m_performanceLow = connect(m_encoder, &EncodeThread::performance_low, this, &RecordingSession::performanceLow);
    m_mic->start();
    m_encoder->start(QThread::InheritPriority);
    m_recording = true;
    m_stopping = false;
    return true;
}

void RecordingSession::stop(StopReason reason)
{
    if (!m_encoder)
        return;
    m_stopping = true;
    if (reason == StopReason::User)
        DebugLogger::instance()->logInfo(QStringLiteral("Record stop"));
    m_mic->stop();
    if (m_sharedFeed) {
        // The shared encoder still holds the last pictures: the file takes them up to now,
        // then its thread is told to stop (at the latest a few seconds from now).
        EncodeThread* encoder = m_encoder;
        const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        m_sharedFeed->stopAt(nowNs, [encoder] { encoder->received_av_existed(); });
        m_sharedFeed.reset();
        QTimer::singleShot(3000, m_encoder, [encoder] { encoder->received_av_existed(); });
    } else {
        m_encoder->received_av_existed();
    }
    // Once the subscription has ended, no hand-over to the encoder is in progress on the
    // capture thread, and none follows.
    m_feed.reset();
    disconnect(m_captureEnded);
    if (const std::shared_ptr<CaptureRun> run = m_run.lock())
        run->setStallLimitMs(CaptureRun::kPictureLostMs);
    m_run.reset();
    if (reason != StopReason::PictureLost)
        disconnect(m_performanceLow);
}

void RecordingSession::sourceEnded(bool stalledTooLong)
{
    if (!m_encoder)
        return;
    m_encoder->received_av_existed();
    if (!m_recording || m_stopping)
        return;
    // What the file holds: up to the last picture the capture handed over.
    const int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_start.time_since_epoch()).count();
    const int64_t lastNs = m_lastPictureNs.load();
    const qint64 savedMs = lastNs > startNs ? (lastNs - startNs) / 1000000 : 0;
    const qint64 s = (savedMs + 500) / 1000; // as the running time shows it
    const QString upTo = s >= 3600 ? QString::asprintf("%d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60))
                                   : QString::asprintf("%02d:%02d", int(s / 60), int(s % 60));
    qDebug() << "the capture ended under the recording" << (stalledTooLong ? "(no picture)" : "(device lost)")
             << "saved up to" << upTo;
    emit captureLost(stalledTooLong ? tr("The dongle stopped sending pictures; the recording was saved up to %1").arg(upTo)
                                    : tr("The dongle was unplugged; the recording was saved up to %1").arg(upTo));
}

void RecordingSession::endOnScreen()
{
    m_recording = false;
    m_stopping = false;
}

qint64 RecordingSession::elapsedMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - m_start).count();
}

void RecordingSession::reportRate(qint64 s) const
{
    if (!m_encoder || (s > 9 && m_height != 1080))
        return;
    const double current = m_encoder->currentFps();
    QJsonObject info;
    info.insert(QStringLiteral("FPS"), QString::number(m_fps));
    info.insert(QStringLiteral("resolution"), QString::number(m_height));
    info.insert(QStringLiteral("current FPS"), QString::number(current, 'g', 6));
    if (m_fps * 0.9 > current)
        DebugLogger::instance()->logWarningEvent(QStringLiteral("performance_low"), info);
    else
        DebugLogger::instance()->logInfoEvent(QStringLiteral("FPS info"), info);
}

void RecordingSession::setConsoleVolume(int volume)
{
    EncodeThread::setVolume(static_cast<float>(volume) * 0.0078125f);
}

void RecordingSession::publish(EncodeThread* encoder)
{
    if (m_published || encoder != m_encoder || !encoder->isFinished())
        return;
    m_published = true;
    const QString path = encoder->finalPath();
    // A final file that could not be made stays in the temporary folder for recovery.
    if (encoder->muxResult() != 0 || !QFileInfo(path).isFile()) {
        qDebug() << "recording not added to the library: mux" << encoder->muxResult() << path;
        return;
    }
    emit saved(path);
}
