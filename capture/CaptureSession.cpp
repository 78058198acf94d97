#include "capture/CaptureSession.h"

#include "analytics/DebugLogger.h"
#include "capture/AudioVideoThread.h"
#include "capture/DeviceDiscovery.h"
#include "capture/DeviceLogCapture.h"

#include <QDebug>

extern "C" {
#include <libavdevice/avdevice.h>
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
    if (!m_thread)
        return;
    AudioVideoThread::requestQuit();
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
    m_thread = new AudioVideoThread(m_videoDevice, m_audioDevice, m.width, m.height, m.fps, m_muted);
    DebugLogger::instance()->logInfo(QStringLiteral("new AudioVideoThread"));

    // Queued: the thread emits on its own thread, the receivers live on this one.
    connect(m_thread, &AudioVideoThread::pictureReady, this, &CaptureSession::pictureReady);
    connect(m_thread, &AudioVideoThread::rateMeasured, this, &CaptureSession::rateMeasured);
    connect(m_thread, &AudioVideoThread::audiovideofailed, this, &CaptureSession::failed);
    connect(m_thread, &QThread::finished, this, &CaptureSession::threadFinished);

    m_thread->start(QThread::TimeCriticalPriority);
    DebugLogger::instance()->logInfo(QStringLiteral("AudioVideoThread started"));
    return true;
}

void CaptureSession::requestQuit()
{
    AudioVideoThread::requestQuit();
}

void CaptureSession::setPlaybackVolume(int volume)
{
    AudioVideoThread::setVolume(volume);
}

void CaptureSession::threadFinished()
{
    // finished() is the thread's last word; the object goes once this event is handled.
    if (m_thread && sender() == m_thread) {
        m_thread->deleteLater();
        m_thread = nullptr;
    }
    emit ended();
}
