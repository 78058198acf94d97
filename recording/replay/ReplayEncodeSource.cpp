/*
 * Runs an encoder thread of its own on the live capture, for the replay. The constructor
 * subscribes the encoder to the capture's pictures and sound and starts it; from then on data
 * flows to it without passing through this object. Changes of length and requests for a window go
 * to the encoder's replay() object, followed by a wake. The destructor cuts the feed first, then
 * ends the encoder and waits for it.
 */
#include "recording/replay/ReplayEncodeSource.h"

#include "capture/AudioVideoThread.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingLog.h"
#include "recording/replay/ReplayKeeper.h"

#include <QPointer>

ReplayEncodeSource::ReplayEncodeSource(AudioVideoThread* source, int width, int height, int fps, int seconds,
                                       QObject* context, std::function<void()> tooSlow)
    : m_encoder(new EncodeThread(width, height, fps, QString()))
{
    m_encoder->keepReplay(seconds);
    // The lambdas capture the encoder alone, not this object.
    EncodeThread* encoder = m_encoder;
    // As a recording's: the pictures and blocks straight from the capture thread, numbered from
    // 1 for this subscription.
    m_feed = source->captureRun().subscribe({[encoder](PictureRef picture) { encoder->addPicture(std::move(picture)); },
                                             [encoder](SoundBlockRef block) { encoder->addSoundBlock(std::move(block)); }});
    m_captureEnded = QObject::connect(source, &QThread::finished, m_encoder, &EncodeThread::received_av_existed);
    // With context as receiver, tooSlow runs in context's thread and is no longer called once
    // context is destroyed.
    m_performanceLow = QObject::connect(m_encoder, &EncodeThread::performance_low, context, std::move(tooSlow));
    m_encoder->start(QThread::InheritPriority);
}

ReplayEncodeSource::~ReplayEncodeSource()
{
    m_feed.reset(); // nothing reaches the encoder any more
    QObject::disconnect(m_captureEnded);
    QObject::disconnect(m_performanceLow);
    m_encoder->received_av_existed();
    // Deleting a QThread that still runs aborts the process, so after 30 seconds the encoder is
    // leaked instead.
    if (!m_encoder->wait(30000)) {
        qCDebug(lcRecording, "ReplayEncodeSource: the replay's encoder did not end in time; left running");
        return;
    }
    delete m_encoder;
}

ReplaySession::SourceFactory ReplayEncodeSource::factory(AudioVideoThread* source, int width, int height, int fps,
                                                         QObject* context, std::function<void()> tooSlow)
{
    // The ring may start later than the picture (the switch turned on): the thread may be gone.
    QPointer<AudioVideoThread> thread(source);
    // The QPointer turns null when the capture thread object is destroyed. A finished thread is
    // refused too, since its finished signal has passed and would not reach a new encoder. tooSlow
    // is copied, so the factory can be called again.
    return [=](int seconds) -> std::unique_ptr<ReplaySource> {
        if (!thread || thread->isFinished())
            return nullptr;
        return std::make_unique<ReplayEncodeSource>(thread.data(), width, height, fps, seconds, context, tooSlow);
    };
}

void ReplayEncodeSource::setSeconds(int seconds)
{
    // Set before the wake, so that the woken encoder finds the new length.
    m_encoder->replay()->setSeconds(seconds);
    m_encoder->wake();
}

void ReplayEncodeSource::takeWindow(int64_t pressedNs, bool sinceLastSave, Take done)
{
    m_encoder->replay()->request(pressedNs, sinceLastSave, std::move(done));
    m_encoder->wake();
}
