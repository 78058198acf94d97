// A replay clip written from a ring's window: the packets are a real recording's (the recording
// writer's x264 and AAC, read back from its file), numbered by a shade that each picture
// carries. The clip must open in FFmpeg as a regular MP4 like a recording's final file, start
// at a keyframe, last its window and hold exactly the window's pictures; a failed write or move
// leaves nothing behind and says why.
#include "recording/RecordingTestUtil.h"
#include "recording/replay/ReplayTestSource.h"

#include "recording/EncodeWriter.h"
#include "recording/ffmpegAVMuxer.h"
#include "recording/TempFolder.h"
#include "recording/replay/ReplayClip.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace replaytest;

namespace {

// What must be the same in a clip and a recording's final file: the container's brands and
// tags, and each stream's codec set-up and tags.
QStringList formatOf(const QString& path)
{
    QStringList out;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return {QStringLiteral("does not open")};
    ff::InputContextPtr in(raw);
    avformat_find_stream_info(in.get(), nullptr);
    auto tags = [](const AVDictionary* d) {
        QStringList t;
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)))
            t << QStringLiteral("%1=%2").arg(e->key, e->value);
        return t.join(';');
    };
    out << QStringLiteral("format %1 tags %2").arg(in->iformat->name, tags(in->metadata));
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVCodecParameters* p = st->codecpar;
        const QByteArray extra(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
        out << QStringLiteral("stream %1 codec %2 tag %3 tb %4/%5 rate %6/%7 %8x%9 profile %10 level %11 sr %12 "
                              "ch %13 extra %14 tags %15")
                   .arg(p->codec_type).arg(p->codec_id).arg(p->codec_tag).arg(st->time_base.num)
                   .arg(st->time_base.den).arg(st->avg_frame_rate.num).arg(st->avg_frame_rate.den)
                   .arg(p->width).arg(p->height).arg(p->profile).arg(p->level).arg(p->sample_rate)
                   .arg(p->ch_layout.nb_channels).arg(QString(extra.toHex())).arg(tags(st->metadata));
    }
    return out;
}

} // namespace

class TestReplayClip : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    Source m_source;

    ReplayRing::Window windowOf(int seconds, int lastPicture)
    {
        // The ring has the packets up to a few pictures past the press, as the encoder would.
        ReplayRing ring(seconds, 100000000);
        const int64_t pressUs = av_rescale_q(lastPicture + 1, AVRational{1, kFps}, AVRational{1, 1000000});
        for (const ReplayPacketRef& p : m_source.packets)
            if (p->startUs < pressUs + 300000)
                ring.add(p);
        return ring.take(pressUs, false);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(makeSource(m_dir.filePath("rec"), 14 * kFps, &m_source));
    }

    // The clip of the last ten seconds up to picture 400: a regular MP4 (no fragments) that
    // FFmpeg opens and decodes without an error, starting with a keyframe at 0, as long as its
    // window, holding its pictures in order and nothing else, and its sound.
    void aClipIsTheWindowAsARegularMp4()
    {
        const ReplayRing::Window window = windowOf(10, 400);
        QVERIFY(!window.empty());
        const int firstPicture = int(av_rescale_q(window.startUs, AVRational{1, 1000000}, AVRational{1, kFps}));
        QVERIFY2(firstPicture <= 101 && firstPicture >= 101 - 12, qPrintable(QString::number(firstPicture)));

        const QString path = m_dir.filePath("clip.mp4");
        const ReplayClip::Result r = ReplayClip::writeMp4(window, m_source.streams, path);
        QVERIFY2(r.ok(), qPrintable(toString(r.error)));
        QCOMPARE(r.path, path);
        QVERIFY(!rt::hasFragments(path));

        const rt::Probe pr = rt::probe(path);
        QCOMPARE(pr.result, 0);
        QCOMPARE(pr.format, QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
        QCOMPARE(int(pr.types.size()), 2);
        QCOMPARE(pr.codecs[0], AV_CODEC_ID_H264);
        QCOMPARE(pr.codecs[1], AV_CODEC_ID_AAC);
        QCOMPARE(pr.decodeErrors, 0);
        const std::vector<rt::PacketInfo> video = rt::packetsOf(pr, 0);
        QVERIFY(!video.empty());
        QVERIFY(video.front().key);
        QCOMPARE(video.front().pts, int64_t(0));
        QCOMPARE(pr.videoFramesDecoded, 401 - firstPicture);

        // Its pictures are the window's, one after the other.
        for (size_t i = 0; i < pr.lumaRows.size(); ++i)
            QCOMPARE(indexOf(pr.lumaRows[i]), int((firstPicture + int(i)) % kShades));

        // Its length is its window's, in both streams.
        AVFormatContext* raw = nullptr;
        QCOMPARE(avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr), 0);
        ff::InputContextPtr in(raw);
        QVERIFY(avformat_find_stream_info(in.get(), nullptr) >= 0);
        const double windowSeconds = double(window.durationUs()) / 1e6;
        QVERIFY(std::abs(double(r.durationUs) / 1e6 - windowSeconds) < 1e-6);
        QVERIFY2(std::abs(double(in->duration) / AV_TIME_BASE - windowSeconds) < 0.05,
                 qPrintable(QString::number(double(in->duration) / AV_TIME_BASE)));
        for (unsigned i = 0; i < 2; ++i) {
            const AVStream* st = in->streams[i];
            const double seconds = double(st->duration) * av_q2d(st->time_base);
            QVERIFY2(std::abs(seconds - windowSeconds) < 0.05, qPrintable(QString("%1: %2 s").arg(i).arg(seconds)));
        }
        const rt::Decoded sound = rt::decodeAudio(path);
        QCOMPARE(sound.result, 0);
        QVERIFY(rt::goertzel(sound.mono, sound.sampleRate, 440) > 0.2);
    }

    // A clip looks to a player like a recording's final file: the same brands, tags and stream
    // set-up.
    void aClipHasTheRecordingsFormat()
    {
        const QString recording = m_dir.filePath("final.mp4");
        QCOMPARE(ffmpegAVMuxer::copyToRegularMp4(m_source.recording.toUtf8().constData(),
                                                 recording.toUtf8().constData()), FinishError::None);
        const QString clip = m_dir.filePath("format-clip.mp4");
        QVERIFY(ReplayClip::writeMp4(windowOf(10, 300), m_source.streams, clip).ok());
        QCOMPARE(formatOf(clip), formatOf(recording));
    }

    void anEmptyWindowWritesNothing()
    {
        const QString path = m_dir.filePath("empty.mp4");
        const ReplayClip::Result r = ReplayClip::writeMp4(ReplayRing::Window(), m_source.streams, path);
        QCOMPARE(r.error, ReplayClip::Error::Empty);
        QVERIFY(!QFileInfo::exists(path));
    }

    // A temporary file that cannot be made, or a folder that refuses the clip: the failure is
    // told with its code, and no file is left anywhere.
    void failuresLeaveNothing()
    {
        const ReplayRing::Window window = windowOf(10, 200);
        const QString nowhere = m_dir.filePath("missing/clip.mp4");
        ReplayClip::Result r = ReplayClip::writeMp4(window, m_source.streams, nowhere);
        QCOMPARE(r.error, ReplayClip::Error::TempFile);
        QCOMPARE(r.code, AVERROR(ENOENT));
        QVERIFY(!QFileInfo::exists(nowhere));

        const QString temp = m_dir.filePath("move.mp4");
        QVERIFY(ReplayClip::writeMp4(window, m_source.streams, temp).ok());
        r = ReplayClip::moveIntoPlace(temp, nowhere);
        QCOMPARE(r.error, ReplayClip::Error::Move);
        QCOMPARE(r.code, AVERROR(ENOENT));
        QVERIFY(!QFileInfo::exists(temp));
        QVERIFY(!QFileInfo::exists(nowhere));

        if (QFileInfo(QDir::tempPath()).isWritable() && ::geteuid() != 0) {
            QDir(m_dir.path()).mkdir("locked");
            const QString locked = m_dir.filePath("locked");
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(ReplayClip::writeMp4(window, m_source.streams, temp).ok());
            r = ReplayClip::moveIntoPlace(temp, locked + "/clip.mp4");
            QCOMPARE(r.error, ReplayClip::Error::Move);
            QVERIFY(QDir(locked).isEmpty());
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The move never replaces a file, and works across file systems (the export folder on
    // another drive), where the file appears whole under its name or not at all.
    void theMoveReplacesNothing()
    {
        const ReplayRing::Window window = windowOf(10, 200);
        const QString temp = m_dir.filePath("again.mp4");
        const QString taken = m_dir.filePath("taken.mp4");
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("mine") == 4);
        f.close();
        QVERIFY(ReplayClip::writeMp4(window, m_source.streams, temp).ok());
        const ReplayClip::Result r = ReplayClip::moveIntoPlace(temp, taken);
        QCOMPARE(r.error, ReplayClip::Error::Move);
        QCOMPARE(r.code, AVERROR(EEXIST));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));

        QTemporaryDir other(QStringLiteral("/dev/shm/zevrin-replay-XXXXXX"));
        if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(m_dir.path()).device())
            QSKIP("no second file system to move across");
        QVERIFY(ReplayClip::writeMp4(window, m_source.streams, temp).ok());
        const qint64 size = QFileInfo(temp).size();
        const QString there = other.filePath("clip.mp4");
        QVERIFY(ReplayClip::moveIntoPlace(temp, there).ok());
        QCOMPARE(QFileInfo(there).size(), size);
        QVERIFY(!QFileInfo::exists(temp));
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"clip.mp4"});
        QCOMPARE(rt::probe(there, false).result, 0);
    }

    // Named like a recording of the press's second: the counter passes files that exist and
    // the name of a recording still running, whose file comes at its stop.
    void theClipIsNamedLikeARecording()
    {
        QTemporaryDir folder;
        const QDateTime at(QDate(2027, 1, 3), QTime(17, 30, 5));
        const QString first = folder.filePath("20270103-17300501.mp4");
        QCOMPARE(ReplayClip::clipPath(folder.path(), at, {}), first);
        QCOMPARE(ReplayClip::clipPath(folder.path(), at, {first}), folder.filePath("20270103-17300502.mp4"));
        QFile(folder.filePath("20270103-17300502.mp4")).open(QIODevice::WriteOnly);
        QCOMPARE(ReplayClip::clipPath(folder.path(), at, {first}), folder.filePath("20270103-17300503.mp4"));
    }

    // The whole save goes through the private folder and leaves nothing there.
    void aSaveLeavesOnlyTheClip()
    {
        QTemporaryDir folder;
        const QDateTime at(QDate(2027, 1, 3), QTime(17, 31, 0));
        const ReplayClip::Result r = ReplayClip::save(windowOf(10, 300), m_source.streams, folder.path(), at, {});
        QVERIFY2(r.ok(), qPrintable(toString(r.error)));
        QCOMPARE(r.path, folder.filePath("20270103-17310001.mp4"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"20270103-17310001.mp4"});
        QVERIFY2(r.durationUs >= 10000000, qPrintable(QString::number(r.durationUs)));
        QVERIFY(!QFileInfo::exists(recordingTempPath("replay.mp4")));
    }
};

QTEST_GUILESS_MAIN(TestReplayClip)
#include "tst_replayclip.moc"
