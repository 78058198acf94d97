#include "capture/CaptureSession.h"

#include "analytics/DebugLogger.h"
#include "capture/AudioVideoThread.h"
#include "capture/DeviceDiscovery.h"
#include "capture/DeviceLogCapture.h"

#include <QDebug>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/error.h>
#include <libavformat/avformat.h>
}

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
{
    (void)devicelog::endCapture(); // no device listing runs: FFmpeg's log is not collected
    avformat_network_init();
    DebugLogger::instance()->logDebug(QStringLiteral("avformat_network_init"));
    avdevice_register_all();
    DebugLogger::instance()->logDebug(QStringLiteral("avdevice_register_all"));
}

CaptureSession::~CaptureSession()
{
    // A thread still winding down is waited for, so that it never outlives the receivers of
    // its pictures and is never destroyed while running.
    m_view.reset();
    if (!m_thread)
        return;
    m_thread->requestQuit();
    if (m_thread->wait(10000))
        delete m_thread;
    else
        qDebug() << "capture thread did not finish in time";
    m_thread = nullptr;
}

void CaptureSession::detectDevices()
{
    const CaptureDeviceNames names = listCaptureDevices();
    m_videoDevice = names.video;
    m_audioDevice = names.audio;
}

bool CaptureSession::deviceFound() const
{
    return m_videoDevice != QLatin1String("dummy") || m_audioDevice != QLatin1String("dummy");
}

bool CaptureSession::start()
{
    if (m_thread) {
        DebugLogger::instance()->logInfo(QStringLiteral("allready connect but try connect again"));
        return false;
    }
    const CaptureMode& m = mode();
    m_thread = new AudioVideoThread(m_videoDevice, m_audioDevice, m.width, m.height, m.fps,
                                    CaptureRun::create(m_muted, m_volume));
    DebugLogger::instance()->logInfo(QStringLiteral("new AudioVideoThread"));

    // The view's pictures are posted from the capture thread to this one; a posted picture
    // goes with this object when it is destroyed first.
    m_view = m_thread->captureRun().subscribe({[this](PictureRef picture) {
                                                   QMetaObject::invokeMethod(
                                                       this, [this, picture] { emit pictureReady(picture); },
                                                       Qt::QueuedConnection);
                                               },
                                               {}});
    // Queued: the thread emits on its own thread, the receivers live on this one.
    connect(m_thread, &AudioVideoThread::rateMeasured, this, &CaptureSession::rateMeasured);
    connect(m_thread, &AudioVideoThread::pictureStalled, this, [this](bool stalled) { emit pictureStalled(stalled); });
    connect(m_thread, &AudioVideoThread::audiovideofailed, this, [this](CaptureFailure failure) {
        // The previous connection's reader may still hold the device (a read stuck in the
        // driver after a stall): no failed connection, the next device check tries again.
        if (failure.stage == CaptureStage::OpenInput && failure.code == AVERROR(EBUSY)) {
            qDebug() << "the dongle is busy (still held by the previous connection); tried again at the next check";
            return;
        }
        qDebug() << "capture failed:" << toString(failure);
        emit failed(failure);
    });
    connect(m_thread, &QThread::finished, this, &CaptureSession::threadFinished);

    m_thread->start(QThread::TimeCriticalPriority);
    DebugLogger::instance()->logInfo(QStringLiteral("AudioVideoThread started"));
    return true;
}

void CaptureSession::requestQuit()
{
    if (m_thread)
        m_thread->requestQuit();
}

void CaptureSession::setPlaybackVolume(int volume)
{
    m_volume = volume;
    if (m_thread)
        m_thread->captureRun().setVolume(volume);
}

void CaptureSession::threadFinished()
{
    // finished() is the thread's last word; the object goes once this event is handled.
    if (m_thread && sender() == m_thread) {
        m_view.reset();
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    emit ended();
}
