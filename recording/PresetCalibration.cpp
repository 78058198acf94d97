#include "recording/PresetCalibration.h"

#include "recording/RecordingLog.h"
#include "recording/VideoEncoderSetup.h"
#include "settings/AppSetting.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<bool> g_enabled{true};
} // namespace

PresetCalibration::PresetCalibration(int width, int height, int fps)
    : m_width(width), m_height(height), m_fps(fps),
      m_preset(settingString(key(width, height, fps).toUtf8().constData()))
{
}

QString PresetCalibration::key(int width, int height, int fps)
{
    return QStringLiteral("recording/x264Preset/%1x%2@%3").arg(width).arg(height).arg(fps);
}

void PresetCalibration::setEnabled(bool enabled) { g_enabled.store(enabled); }

QString PresetCalibration::choose()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!X264Setup::presets().contains(m_preset))
        m_preset = X264Setup::presets().front(); // nothing remembered for this mode yet
    return m_preset;
}

QString PresetCalibration::preset() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_preset;
}

void PresetCalibration::remember(double sustainableFps)
{
    // What this recording measured decides the next one of its mode: a preset that left the
    // encoder short of time steps to the next faster one, remembered in the settings.
    const QString current = preset();
    const QString next = X264Setup::nextPreset(current, sustainableFps, m_fps);
    qCDebug(lcRecording, "EncodeThread: %s encoded at %.0f pictures a second (%d wanted); next recording: %s",
            qPrintable(current), sustainableFps, m_fps, qPrintable(next));
    if (!g_enabled.load() || next == current)
        return;
    const QByteArray settingKey = key(m_width, m_height, m_fps).toUtf8();
    const QByteArray value = next.toUtf8();
    // The settings belong to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [settingKey, value] { AppSetting::setString(settingKey.constData(), value.constData()); },
            Qt::QueuedConnection);
}
