/*
 * Picks one picture line and one sound line from the back end's listing. A first pass goes by the
 * text of the lines; a second corrects the sound by physical device where the platform knows it.
 * The resulting names are logged, then returned.
 */
#include "capture/DeviceDiscovery.h"

#include "analytics/DebugLogger.h"
#include "capture/CaptureBackend.h"

#include <QDebug>
#include <QJsonObject>
#include <QSet>
#include <QVector>

CaptureDeviceNames chooseCaptureDevices(const QStringList& lines,
                                        const std::function<DeviceLineInfo(const QString&)>& describe)
{
    // Without describe the entries stay Unknown with no physical device: both name tests then see
    // every line, and the correction by device is skipped.
    QVector<DeviceLineInfo> infos(lines.size());
    if (describe) {
        for (int i = 0; i < lines.size(); ++i)
            infos[i] = describe(lines.at(i));
    }
    int videoIndex = -1;
    int audioIndex = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const bool product = line.indexOf(QLatin1String("Zevrin")) != -1;
        if (infos.at(i).kind != DeviceLineInfo::Audio) {
            // A product line counts only while nothing is chosen, but a "USB Video" line replaces
            // an earlier choice: a product line at 0 and "USB Video" at 2 and 4 give 4.
            if (product && videoIndex == -1)
                videoIndex = i;
            else if (line.indexOf(QLatin1String("USB Video")) != -1)
                videoIndex = i;
        }
        if (infos.at(i).kind != DeviceLineInfo::Video) {
            // The last match wins here. A product line with "Alternative" is passed over even if
            // it also contains "USB Digital Audio".
            if (product) {
                if (line.indexOf(QLatin1String("Alternative")) == -1)
                    audioIndex = i;
            } else if (line.indexOf(QLatin1String("USB Digital Audio")) != -1) {
                audioIndex = i;
            }
        }
    }
    if (videoIndex != -1 && !infos.at(videoIndex).physicalDevice.isEmpty()) {
        // The chosen picture's own sound wins over any name; another dongle's sound is never
        // taken for it.
        const QString& dongle = infos.at(videoIndex).physicalDevice;
        QSet<QString> otherDongles;
        for (const DeviceLineInfo& info : infos) {
            if (info.kind == DeviceLineInfo::Video && !info.physicalDevice.isEmpty() && info.physicalDevice != dongle)
                otherDongles.insert(info.physicalDevice);
        }
        int own = -1;
        for (int i = 0; i < lines.size() && own == -1; ++i) {
            if (infos.at(i).kind == DeviceLineInfo::Audio && infos.at(i).physicalDevice == dongle)
                own = i;
        }
        // With no sound line on the picture's device, the one found by name is dropped only if its
        // device also has a picture line. A sound whose device is unknown stays, as empty
        // identifiers never enter otherDongles.
        if (own != -1)
            audioIndex = own;
        else if (audioIndex != -1 && otherDongles.contains(infos.at(audioIndex).physicalDevice))
            audioIndex = -1;
    }
    CaptureDeviceNames names;
    names.video = videoIndex == -1 ? QStringLiteral("dummy") : lines.at(videoIndex);
    names.audio = audioIndex == -1 ? QStringLiteral("dummy") : lines.at(audioIndex);
    return names;
}

CaptureDeviceNames listCaptureDevices()
{
    CaptureBackend* backend = CaptureBackend::instance();
    const CaptureDeviceNames names = chooseCaptureDevices(
        backend->listDeviceLines(), [backend](const QString& line) { return backend->describeLine(line); });
    QJsonObject info;
    info.insert(QStringLiteral("videoDeviceName ="), names.video);
    info.insert(QStringLiteral("audioDeviceName ="), names.audio);
    DebugLogger::instance()->logInfoEvent(QStringLiteral("device info"), info);
    qDebug() << "videoDeviceName =" << names.video;
    qDebug() << "audioDeviceName =" << names.audio;
    return names;
}
