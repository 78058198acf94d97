// The stop's byte copy of the recording's fragmented temp.mp4 against FFmpeg's own stream copy
// of the same file: for each kind of recording, the two final files give the same streams and
// the same packets when read back with FFmpeg, and decode without an error; what the byte copy
// does not know goes through FFmpeg's copy, and says so.
#include "RecordingTestUtil.h"

#include "recording/EncodeWriter.h"
#include "recording/ffmpegAVMuxer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Everything a player is given of a file, stream by stream, as one text per stream.
struct Reading {
    int result = 0;
    QStringList streams;                  // the stream's parameters
    std::vector<QStringList> packets;     // per stream: pts dts duration flags size md5
};

// Demuxes only, nothing is decoded. On a failure the result is negative and the lists hold
// nothing, so a file that can't be opened never equals one that was read.
Reading readBack(const QString& path)
{
    Reading r;
    AVFormatContext* raw = nullptr;
    r.result = avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr);
    if (r.result < 0)
        return r;
    // Takes ownership only now: a failed avformat_open_input leaves no context to close.
    ff::InputContextPtr in(raw);
    r.result = avformat_find_stream_info(in.get(), nullptr);
    if (r.result < 0)
        return r;
    r.packets.resize(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVCodecParameters* p = st->codecpar;
        const QByteArray extra(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
        QString tags;
        const AVDictionaryEntry* e = nullptr;
        // Handing the last entry back makes each call return the next one; null ends the walk.
        while ((e = av_dict_get(st->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            tags += QString("%1=%2;").arg(e->key, e->value);
        // The tags go in last: each arg() fills the lowest-numbered marker left, so a percent sign
        // with digits in a tag can't be taken for a marker.
        r.streams << QString("type %1 codec %2 tb %3/%4 rate %5/%6 %7x%8 fmt %9 profile %10 level %11 "
                             "sr %12 ch %13 start %14 duration %15 frames %16 delay %17 pad %18 extra %19 tags %20")
                         .arg(p->codec_type).arg(p->codec_id).arg(st->time_base.num).arg(st->time_base.den)
                         .arg(st->avg_frame_rate.num).arg(st->avg_frame_rate.den).arg(p->width).arg(p->height)
                         .arg(p->format).arg(p->profile).arg(p->level).arg(p->sample_rate)
                         .arg(p->ch_layout.nb_channels).arg(st->start_time).arg(st->duration).arg(st->nb_frames)
                         .arg(p->initial_padding).arg(p->trailing_padding).arg(QString(extra.toHex())).arg(tags);
    }
    // One entry more than there are streams, so the file's own times are compared along with them.
    r.streams << QString("file start %1 duration %2").arg(in->start_time).arg(in->duration);
    ff::PacketPtr pkt = ff::makePacket();
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const QByteArray data(reinterpret_cast<const char*>(pkt->data), pkt->size);
        r.packets[size_t(pkt->stream_index)]
            << QString("%1 %2 %3 %4 %5 %6")
                   .arg(pkt->pts).arg(pkt->dts).arg(pkt->duration).arg(pkt->flags).arg(pkt->size)
                   .arg(QString(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
        // Gives the packet's buffer back before the next read; the text kept above holds only a
        // hash of it.
        av_packet_unref(pkt.get());
    }
    return r;
}

// A recording's temp.mp4 as the recording writer makes it: pictures (every dropBy-th run of
// five left out when dropBy > 0) and a tone at the given level.
void record(const QString& base, int width, int height, int fps, int pictures, double level, int dropBy)
{
    EncodeWriter writer(width, height, fps, base);
    QCOMPARE(writer.openResult(), WriterError::None);
    // Sound frames for one picture: 1470 at 30 fps, 735 at 60. Both divide evenly, so sound and
    // pictures stay the same length.
    const int perPicture = 44100 / fps;
    for (int i = 0; i < pictures; ++i) {
        // With dropBy 3, runs 2, 5, 8 and so on are left out: pictures 10 to 14, 25 to 29, up to
        // 85 to 89 of 90, which leaves 60. Their sound is skipped too, while i counts on, so the
        // writer gets picture 15 right after picture 9.
        if (dropBy > 0 && (i / 5) % dropBy == dropBy - 1)
            continue;
        std::vector<uint8_t> pic = rt::makePicture(width, height, i);
        writer.write_video_frame(pic.data(), i);
        const std::vector<uint8_t> pcm = rt::makeTone(440, level, int64_t(i) * perPicture, perPicture);
        writer.encodeAudioData(pcm.data(), int(pcm.size()));
    }
    writer.close_output();
}

// Global because a Qt message handler is given no pointer of its own.
QStringList g_messages;

// Passes nothing on: while it is installed, messages show up only if the check of the copy's path
// fails.
void collect(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages << text; }

} // namespace

class TestFragmentCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void sameAsStreamCopy_data();
    void sameAsStreamCopy();
};

// The column names and types must match the QFETCH lines of the test, and each row gives its
// values in column order.
void TestFragmentCopy::sameAsStreamCopy_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<double>("level");  // the sound's level: 0 is the console alone, muted
    QTest::addColumn<int>("dropBy");    // pictures left out, see record()
    QTest::addColumn<QString>("fault"); // what happened to temp.mp4 afterwards
    QTest::addColumn<bool>("byBytes");  // whether the byte copy takes it
    QTest::newRow("1080p30 with sound") << 1920 << 1080 << 30 << 45 << 0.4 << 0 << "none" << true;
    QTest::newRow("1080p30 silent") << 1920 << 1080 << 30 << 45 << 0.0 << 0 << "none" << true;
    QTest::newRow("720p60") << 1280 << 720 << 60 << 90 << 0.4 << 0 << "none" << true;
    QTest::newRow("1080p60") << 1920 << 1080 << 60 << 60 << 0.4 << 0 << "none" << true;
    QTest::newRow("pictures dropped") << 1280 << 720 << 60 << 90 << 0.4 << 3 << "none" << true;
    QTest::newRow("cut inside the last fragment (a crash)") << 1280 << 720 << 30 << 60 << 0.4 << 0 << "cut" << true;
    QTest::newRow("cut inside a fragment's index") << 1280 << 720 << 30 << 60 << 0.4 << 0 << "cut index" << true;
    QTest::newRow("a box the byte copy does not know") << 1280 << 720 << 30 << 60 << 0.4 << 0 << "unknown box"
                                                        << false;
}

void TestFragmentCopy::sameAsStreamCopy()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, pictures);
    QFETCH(double, level);
    QFETCH(int, dropBy);
    QFETCH(QString, fault);
    QFETCH(bool, byBytes);
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp", in = base + ".mp4";
    record(base, width, height, fps, pictures, level, dropBy);
    QFile f(in);
    if (fault == "cut") {
        QVERIFY(f.resize(f.size() - 1000));
    } else if (fault == "cut index") {
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A box's type follows its four-byte size, so the box begins four bytes before the match.
        // Without a match this gives -5, which the check below catches.
        const qint64 moof = f.readAll().lastIndexOf("moof") - 4;
        f.close();
        QVERIFY(moof > 0);
        // Keeps the first 40 bytes of the last moof box, so the file ends within that index and
        // its media data is gone.
        QVERIFY(f.resize(moof + 40));
    } else if (fault == "unknown box") {
        QVERIFY(f.open(QIODevice::Append));
        // Eight bytes of header and eight of payload, added after everything the writer wrote, so
        // the recording itself stays whole.
        f.write(QByteArray::fromHex("0000001078797a7a") + QByteArray(8, 'x'));
        f.close();
    }

    const QString bytes = dir.path() + "/bytes.mp4", stream = dir.path() + "/stream.mp4";
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // Starts at 1 so that the check for 0 shows the copy has set it.
    int code = 1;
    const FinishError result = ffmpegAVMuxer::copyToRegularMp4(in.toUtf8().constData(), bytes.toUtf8().constData(), &code);
    // Put back before the first check, because a failing check returns at once and would leave
    // collect() installed.
    qInstallMessageHandler(previous);
    QCOMPARE(result, FinishError::None);
    QCOMPARE(code, 0);
    // Both ways end with the same result and code, so the logged text is what tells them apart; it
    // has to match the muxer's wording.
    const bool fellBack = g_messages.filter("copied by FFmpeg instead").size() > 0;
    // Exactly one of the two must hold: the unknown box row has byBytes false and so needs the
    // message, the other rows must not have it.
    QVERIFY2(fellBack != byBytes, qPrintable(g_messages.join('\n')));
    QCOMPARE(ffmpegAVMuxer::streamCopyToRegularMp4(in.toUtf8().constData(), stream.toUtf8().constData()), FinishError::None);

    const Reading a = readBack(bytes), b = readBack(stream);
    QCOMPARE(a.result, 0);
    QCOMPARE(a.streams, b.streams);
    // One picture and one sound stream, also for the muted recording. The sizes are checked before
    // the loop indexes both lists.
    QCOMPARE(a.packets.size(), size_t(2));
    QCOMPARE(a.packets.size(), b.packets.size());
    for (size_t s = 0; s < a.packets.size(); ++s) {
        // Keeps two nearly empty files from passing as equal.
        QVERIFY(a.packets[s].size() > 10);
        // The shared part is compared before the counts, so a failure names the first packet that
        // differs; the suffix is the same on both sides.
        for (int i = 0; i < std::min(a.packets[s].size(), b.packets[s].size()); ++i)
            QCOMPARE(a.packets[s][i] + QString(" (stream %1 packet %2)").arg(s).arg(i),
                     b.packets[s][i] + QString(" (stream %1 packet %2)").arg(s).arg(i));
        QCOMPARE(a.packets[s].size(), b.packets[s].size());
    }
    // Two copies damaged alike would still compare equal, so the byte copy is also decoded.
    const rt::Probe pr = rt::probe(bytes);
    QCOMPARE(pr.result, 0);
    QCOMPARE(pr.decodeErrors, 0);
    QVERIFY(!rt::hasFragments(bytes));
}

QTEST_GUILESS_MAIN(TestFragmentCopy)
#include "tst_fragmentcopy.moc"
