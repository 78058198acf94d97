/*
 * Turns the name a capture device is opened by into its kind and the sysfs directory of the
 * hardware behind it. describeTarget tells the kind from the form of the name and works out the
 * class entry, and physicalDeviceOf follows that entry to the device. Nothing is cached, so each
 * call sees the tree as it is then.
 */
#include "capture/platform/linux/LinuxDeviceTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace linuxcapture {

namespace {

// A class entry's device link resolved; USB interfaces ("1-1:1.0") are climbed to their
// device ("1-1"), which holds the picture and the sound functions of one dongle.
QString physicalDeviceOf(const QString& classEntry)
{
    // canonicalFilePath() gives an empty text when the link does not exist, so an unknown entry
    // skips the loop and comes back empty.
    QString path = QFileInfo(classEntry + QStringLiteral("/device")).canonicalFilePath();
    while (!path.isEmpty() && QFileInfo(path).fileName().contains(QLatin1Char(':')))
        path = QFileInfo(path).path();
    return path;
}

QString soundCardEntry(const QString& sysRoot, const QString& cardId)
{
    const QDir sound(sysRoot + QStringLiteral("/class/sound"));
    for (const QString& card : sound.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile id(sound.filePath(card) + QStringLiteral("/id"));
        // The id file's text ends with a line feed, which would defeat the exact comparison if it
        // were not trimmed.
        if (id.open(QIODevice::ReadOnly) && QString::fromUtf8(id.readAll()).trimmed() == cardId)
            return sound.filePath(card);
    }
    return QString();
}

} // namespace

DeviceLineInfo describeTarget(const QString& sysRoot, const QString& target)
{
    DeviceLineInfo info;
    static const QRegularExpression videoNode(QStringLiteral("^/dev/(video\\d+)$"));
    // Captures up to the first comma: "hw:CARD=Dongle,DEV=0" gives "Dongle", "plughw:1,0" gives
    // "1".
    static const QRegularExpression alsaCard(QStringLiteral("^(?:plug)?hw:(?:CARD=)?([^,]+)"));
    const QRegularExpressionMatch video = videoNode.match(target);
    if (video.hasMatch()) {
        info.kind = DeviceLineInfo::Video;
        info.physicalDevice = physicalDeviceOf(sysRoot + QStringLiteral("/class/video4linux/") + video.captured(1));
        return info;
    }
    if (target.startsWith(QLatin1String("pulse:"))) {
        info.kind = DeviceLineInfo::Audio;
        return info;
    }
    const QRegularExpressionMatch alsa = alsaCard.match(target);
    if (alsa.hasMatch()) {
        info.kind = DeviceLineInfo::Audio;
        bool isIndex = false;
        // A number names the entry directly, "1" being class/sound/card1; other text is searched
        // for as a card id.
        const int index = alsa.captured(1).toInt(&isIndex);
        const QString entry = isIndex ? sysRoot + QStringLiteral("/class/sound/card") + QString::number(index)
                                      : soundCardEntry(sysRoot, alsa.captured(1));
        if (!entry.isEmpty())
            info.physicalDevice = physicalDeviceOf(entry);
    }
    return info;
}

} // namespace linuxcapture
