/*
 * Feeds one byte string at a time to the thumbnail code, the device listing parsers and the
 * settings readers, then checks rules that must hold whatever the bytes are. A target returns an
 * empty string when the rules hold and a description of the breach otherwise; input that is merely
 * refused is no breach. setUp() has to run first, because the targets that need files build their
 * paths in the one private folder it makes. A table at the end ties names to functions, so a
 * caller can pick a target by name.
 */
#include "fuzz/FuzzTargets.h"

#include "capture/DeviceDiscovery.h"
#include "capture/DeviceLogCapture.h"
#include "capture/platform/linux/LinuxCaptureBackend.h"
#include "gallery/FFMDecVideo.h"
#include "gallery/SrcThumbnailLoader.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"
#include "settings/Hotkeys.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdarg>
#include <linux/videodev2.h>
#include <memory>

namespace fuzz {
namespace {

// Made by the first setUp() and kept for all later inputs. workPath() dereferences it without a
// check.
QTemporaryDir* g_work = nullptr;
// Only ever counts up, so no two settingsValues() runs in one process share a folder name.
quint64 g_settingsRun = 0;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

QString workPath(const QString& name)
{
    return g_work->filePath(name);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, as does the -1 of a write error, since neither equals the
    // size.
    return file.write(bytes) == bytes.size();
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    // The explicit length keeps NUL bytes inside the input; splitAtNul() depends on finding them.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// The two parts of an input that feeds two files: before and after the first NUL byte, or
// the whole input twice.
QPair<QByteArray, QByteArray> splitAtNul(const QByteArray& input)
{
    const int nul = input.indexOf('\0');
    if (nul < 0)
        return qMakePair(input, input);
    // Only the first NUL divides: "ab", NUL, "cd", NUL, "e" gives "ab" and a second part that
    // still holds the later NUL. A leading NUL gives an empty first part.
    return qMakePair(input.left(nul), input.mid(nul + 1));
}

QString describe(const QString& what, const QString& got)
{
    return what + QStringLiteral(" (got \"") + got.left(200) + QStringLiteral("\")");
}

// A decoded frame must be what the decoder promises, and its buffer must hold every row:
// the first and last byte of each row are read so a short buffer shows as a sanitizer report.
QString checkFrame(const FFMDecVideo::Frame* holder)
{
    const AVFrame* f = holder->frame.get();
    if (!f)
        return QStringLiteral("decoded frame holder without a frame");
    if (f->format != AV_PIX_FMT_RGB24)
        return QStringLiteral("decoded frame is not RGB24: %1").arg(f->format);
    // Rows may be padded but not short: a frame 5 pixels wide needs a line size of at least 15. A
    // negative line size is refused here too, so the row reads below only move forward.
    if (f->width <= 0 || f->height <= 0 || !f->data[0] || f->linesize[0] < 3 * f->width)
        return QStringLiteral("decoded frame %1x%2 with line size %3")
            .arg(f->width).arg(f->height).arg(f->linesize[0]);
    // Volatile, so the compiler cannot drop the reads whose sum nobody uses.
    volatile unsigned sum = 0;
    for (int y = 0; y < f->height; ++y) {
        // Widened before the multiplication, so the offset of a late row in a large frame is not
        // computed in int.
        const uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        sum = sum + row[0] + row[3 * f->width - 1];
    }
    (void)sum;
    return QString();
}

// devicelog::cleanLine() takes a va_list, as a log callback receives it; this turns ordinary
// arguments into one.
QString cleanThroughVaList(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString line = devicelog::cleanLine(format, args);
    va_end(args);
    return line;
}

} // namespace

void setUp(bool quiet)
{
    if (quiet) {
        av_log_set_level(AV_LOG_QUIET);
        qInstallMessageHandler(dropMessage);
    }
    // A repeated call keeps the existing folder, while the quiet settings above are applied again.
    if (!g_work) {
        g_work = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/zevrin-fuzz-XXXXXX"));
        // Without its folder no harness can run; fail loudly at once rather than per input.
        if (!g_work->isValid())
            qFatal("fuzz: cannot make a private folder under %s", qPrintable(QDir::tempPath()));
    }
}

QString videoThumbnail(const uint8_t* data, size_t size)
{
    const QString path = workPath(QStringLiteral("clip.MP4"));
    if (!writeFile(path, bytesOf(data, size)))
        return QStringLiteral("cannot write %1").arg(path);

    const QImage thumbnail = SrcThumbnailLoader::makeThumbnail(path, true);
    // A null image is accepted, as damaged input need not give a picture; one that does come back
    // must have exactly the thumbnail size.
    if (!thumbnail.isNull()
        && (thumbnail.width() != SrcThumbnailLoader::kThumbnailWidth
            || thumbnail.height() != SrcThumbnailLoader::kThumbnailHeight))
        return QStringLiteral("video thumbnail of %1x%2").arg(thumbnail.width()).arg(thumbnail.height());

    FFMDecVideo decoder;
    const ThumbnailError opened = decoder.open(path.toLocal8Bit());
    // open() may refuse the clip, but these two codes are not among the refusals accepted from it,
    // so they count as a breach.
    if (opened == ThumbnailError::DecoderFailed || opened == ThumbnailError::SeekFailed)
        return QStringLiteral("open returned %1").arg(thumbnails::toString(opened));
    if (opened == ThumbnailError::None) {
        if (decoder.failed())
            return QStringLiteral("open succeeded but the decoder reports failure");
        // A few frames in order, then a jump to the middle and a frame from there.
        for (int i = 0; i < 6; ++i) {
            FFMDecVideo::FramePtr frame = decoder.decodeNextFrame();
            // Running out of frames is no breach: a clip may hold fewer than six, or none that
            // decode.
            if (!frame)
                break;
            const QString bad = checkFrame(frame.get());
            if (!bad.isEmpty())
                return bad;
        }
        // Half the duration, so a clip of 10 s is sought at 5 s. This runs even when the loop
        // above ended early.
        const ThumbnailError sought = decoder.seek(decoder.videoDurationSec() / 2);
        if (sought != ThumbnailError::None && sought != ThumbnailError::SeekFailed && sought != ThumbnailError::DecoderFailed)
            return QStringLiteral("seek returned %1").arg(thumbnails::toString(sought));
        if (sought == ThumbnailError::None) {
            for (int i = 0; i < 2; ++i) {
                FFMDecVideo::FramePtr frame = decoder.decodeNextFrame();
                if (!frame)
                    break;
                const QString bad = checkFrame(frame.get());
                if (!bad.isEmpty())
                    return bad;
            }
        }
    }
    decoder.close();
    // The early returns above skip this and leave the clip behind; the next run truncates and
    // rewrites the same path.
    QFile::remove(path);
    return QString();
}

QString photoThumbnail(const uint8_t* data, size_t size)
{
    const QString path = workPath(QStringLiteral("photo.JPG"));
    if (!writeFile(path, bytesOf(data, size)))
        return QStringLiteral("cannot write %1").arg(path);
    const QImage thumbnail = SrcThumbnailLoader::makeThumbnail(path, false);
    // Removed before the size check, so the file goes whichever way the function returns.
    QFile::remove(path);
    if (!thumbnail.isNull()
        && (thumbnail.width() != SrcThumbnailLoader::kThumbnailWidth
            || thumbnail.height() != SrcThumbnailLoader::kThumbnailHeight))
        return QStringLiteral("photo thumbnail of %1x%2").arg(thumbnail.width()).arg(thumbnail.height());
    return QString();
}

QString deviceListing(const uint8_t* data, size_t size)
{
    const QByteArray input = bytesOf(data, size);
    // Empty pieces are kept: "a", newline, newline, "b" makes three pieces, and empty input makes
    // one. The line count below relies on one message for each piece.
    const QList<QByteArray> pieces = input.split('\n');

    // The listing as the DirectShow back end sees it: log messages captured line by line.
    devicelog::beginCapture();
    // The piece is an argument and not the format, so percent signs in the input stay plain text.
    for (const QByteArray& piece : pieces)
        av_log(nullptr, AV_LOG_INFO, "%s\n", piece.constData());
    const QStringList lines = devicelog::endCapture();
    // Puts FFmpeg's default callback back, so log messages from later targets take the normal
    // route again.
    av_log_set_callback(av_log_default_callback);
    if (lines.size() != pieces.size())
        return QStringLiteral("%1 log messages gave %2 captured lines").arg(pieces.size()).arg(lines.size());
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('"')))
            return describe(QStringLiteral("captured line keeps a double quote"), line);
    }
    // A message longer than the capture buffer is cut, never overrun; raw bytes go through
    // the format as they are, so a cut UTF-8 sequence must still make a line.
    (void)cleanThroughVaList("%s", input.constData());
    (void)cleanThroughVaList("%s %s %d", input.constData(), input.constData(), static_cast<int>(size));

    const CaptureDeviceNames names = chooseCaptureDevices(lines);
    const QLatin1String dummy("dummy");
    // "dummy" is accepted without being listed; any other name must equal a whole captured line,
    // neither shortened nor altered.
    if (names.video != dummy && !lines.contains(names.video))
        return describe(QStringLiteral("video name is no listing line"), names.video);
    if (names.audio != dummy && !lines.contains(names.audio))
        return describe(QStringLiteral("audio name is no listing line"), names.audio);
    if (names.audio != dummy && names.audio.contains(QLatin1String("Zevrin"))
        && names.audio.contains(QLatin1String("Alternative")))
        return describe(QStringLiteral("audio name is an alternative line"), names.audio);

    // The Linux listing: V4L2 node lines and the ALSA lines from the two /proc texts.
    const QString devicePath = QStringLiteral("/dev/video7");
    for (const QString& line : lines) {
        (void)linuxcapture::openTarget(line);
        // The fuzzed line serves as the device's name, and the path must still come back out of
        // the finished line whatever characters that name holds.
        const QString node = linuxcapture::v4l2DeviceLine(line, devicePath, V4L2_CAP_VIDEO_CAPTURE);
        if (linuxcapture::openTarget(node) != devicePath)
            return describe(QStringLiteral("a V4L2 line does not open its node"), node);
        // Same name and path with only the capability changed, so an empty result can come only
        // from that.
        if (!linuxcapture::v4l2DeviceLine(line, devicePath, V4L2_CAP_META_CAPTURE).isEmpty())
            return QStringLiteral("a metadata node was listed");
    }
    const QPair<QByteArray, QByteArray> proc = splitAtNul(input);
    // Without a NUL in the input both texts are the same bytes. Invalid UTF-8 is replaced during
    // conversion, not refused.
    const QStringList alsa = linuxcapture::alsaCaptureLines(QString::fromUtf8(proc.first),
                                                            QString::fromUtf8(proc.second));
    for (const QString& line : alsa) {
        if (!linuxcapture::openTarget(line).contains(QLatin1String(",DEV=")))
            return describe(QStringLiteral("an ALSA line does not open a hw device"), line);
    }
    return QString();
}

QString settingsValues(const uint8_t* data, size_t size)
{
    // A fresh folder each run: QSettings caches parsed files by name, and an input written
    // within the same instant as the last one could otherwise be read from that cache.
    const QString config = workPath(QStringLiteral("config-%1").arg(++g_settingsRun));
    QDir().mkpath(config + QStringLiteral("/zevrin.app"));
    QDir().mkpath(config + QStringLiteral("/zevrin_setting"));
    // Must come before the settings objects below are made, because QSettings applies a new path
    // only to objects created afterwards.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    const QPair<QByteArray, QByteArray> files = splitAtNul(bytesOf(data, size));
    writeFile(config + QStringLiteral("/zevrin.app/Zevrin.ini"), files.first);
    writeFile(config + QStringLiteral("/zevrin_setting/user_define_key.ini"), files.second);

    // Breaches are collected here instead of returned at once, so the run's folder is removed on
    // every path.
    QString failure;
    {
        CommonQTAppSetting general("Zevrin");
        AppSetting::setInstance(&general);
        const QString stored = settingString("exportDir");
        const QString folder = resolveExportFolder();
        (void)AppSetting::getInt("exportDir");
        (void)AppSetting::getBool("exportDir");
        (void)AppSetting::getInt64("exportDir");
        // Clears the global pointer while the object still exists; it is destroyed at the end of
        // this block.
        AppSetting::setInstance(nullptr);
        const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
        // Three cases: no stored value gives Documents, a stored path that is an existing folder
        // is used unchanged, and any other value falls back to Documents.
        if (stored.isNull()) {
            if (folder != documents)
                failure = describe(QStringLiteral("no exportDir but not the Documents folder"), folder);
        } else if (QFileInfo(stored).isDir()) {
            if (folder != stored)
                failure = describe(QStringLiteral("exportDir names a folder that is not used"), folder);
        } else if (folder != documents) {
            failure = describe(QStringLiteral("unusable exportDir but not the Documents folder"), folder);
        }
    }

    if (failure.isEmpty()) {
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        const HotkeyCodes first = hotkeys::load(*store);
        if (first.changeResolution == 0 || first.record == 0 || first.capture == 0)
            failure = QStringLiteral("a hotkey came up as 0");
        // Writes pending changes out now. The next line creates the new store before reset()
        // deletes the old one, so the old one's destructor would be too late to do it.
        store->sync();
        store.reset(hotkeys::createStore());
        const HotkeyCodes again = hotkeys::load(*store);
        // What the first start wrote back must read back the same at the next start.
        if (failure.isEmpty()
            && (again.changeResolution != first.changeResolution || again.record != first.record
                || again.capture != first.capture))
            failure = QStringLiteral("hotkeys %1 %2 %3 read back as %4 %5 %6")
                          .arg(first.changeResolution).arg(first.record).arg(first.capture)
                          .arg(again.changeResolution).arg(again.record).arg(again.capture);
    }
    QDir(config).removeRecursively();
    return failure;
}

namespace {
// Both lookups below read this table, so a new entry is found and listed without further changes.
// mjpegDecode is defined in FuzzMjpeg.cpp.
const Target kTargets[] = {
    {"video_thumbnail", &videoThumbnail},
    {"photo_thumbnail", &photoThumbnail},
    {"device_listing", &deviceListing},
    {"settings_values", &settingsValues},
    {"mjpeg_decode", &mjpegDecode},
};
} // namespace

// The match is exact and case-sensitive. The result points into the static table, so it stays
// valid and must not be freed; an unknown name gives null.
const Target* findTarget(const QString& name)
{
    for (const Target& t : kTargets) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

QStringList targetNames()
{
    QStringList names;
    for (const Target& t : kTargets)
        names.append(QString::fromLatin1(t.name));
    return names;
}

} // namespace fuzz
