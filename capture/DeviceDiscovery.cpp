#include "capture/DeviceDiscovery.h"

#include "analytics/DebugLogger.h"
#include "capture/CaptureBackend.h"

#include <QDebug>
#include <QJsonObject>

CaptureDeviceNames chooseCaptureDevices(const QStringList& lines)
{
    int videoIndex = -1;
    int audioIndex = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const bool product = line.indexOf(QLatin1String("Zevrin")) != -1;
        if (product && videoIndex == -1)
            videoIndex = i;
        else if (line.indexOf(QLatin1String("USB Video")) != -1)
            videoIndex = i;

        if (product) {
            if (line.indexOf(QLatin1String("Alternative")) == -1)
                audioIndex = i;
        } else if (line.indexOf(QLatin1String("USB Digital Audio")) != -1) {
            audioIndex = i;
        }
    }
    CaptureDeviceNames names;
    names.video = videoIndex == -1 ? QStringLiteral("dummy") : lines.at(videoIndex);
    names.audio = audioIndex == -1 ? QStringLiteral("dummy") : lines.at(audioIndex);
    return names;
}

CaptureDeviceNames listCaptureDevices()
{
    const CaptureDeviceNames names = chooseCaptureDevices(CaptureBackend::instance()->listDeviceLines());
    QJsonObject info;
    info.insert(QStringLiteral("videoDeviceName ="), names.video);
    info.insert(QStringLiteral("audioDeviceName ="), names.audio);
    DebugLogger::instance()->logInfoEvent(QStringLiteral("device info"), info);
    qDebug() << "videoDeviceName =" << names.video;
    qDebug() << "audioDeviceName =" << names.audio;
    return names;
}
