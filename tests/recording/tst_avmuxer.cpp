// The muxer against real files: streams and renumbered timestamps of the final MP4, a file
// that plays to the end, and every bad input ending in CopyFailed with its message and nothing open.
#include "RecordingTestUtil.h"

#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"
#include "recording/ffmpegAVMuxer.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "recording/legacy/LegacyMuxer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <tuple>

#include <csignal>
#include <sys/resource.h>

namespace {

// Two counts are compared with each other, so whatever the listing itself holds open is in both
// and cancels out. A test takes the first count after its inputs are made, just before the call it
// measures.
int openFdCount() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// One stream of a file copied into a file of its own (an earlier version's pieces).
int extractStream(const QString& from, const QString& to, AVMediaType type, const char* movflags)
{
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, from.toUtf8().constData(), nullptr, nullptr);
    if (ret < 0)
        return ret;
    // From here the smart pointer holds the input, which is why the early returns below close
    // nothing by hand.
    ff::InputContextPtr in(raw);
    const int index = av_find_best_stream(in.get(), type, -1, -1, nullptr, 0);
    if (index < 0)
        return index;
    raw = nullptr;
    // With no format given, FFmpeg picks the container from the extension: a name ending in .mp4
    // gives an MP4, one ending in .aac a plain ADTS stream. The target's name is therefore part of
    // the request.
    avformat_alloc_output_context2(&raw, nullptr, nullptr, to.toUtf8().constData());
    if (!raw)
        return AVERROR_UNKNOWN;
    ff::OutputContextPtr out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_copy(st->codecpar, in->streams[index]->codecpar);
    // The tag belongs to the source container. Zero lets the output's muxer choose its own; a tag
    // it does not know could make it refuse the header.
    st->codecpar->codec_tag = 0;
    // This is a wish, not a setting: avformat_write_header may replace the stream's time base. The
    // packets are therefore rescaled to st->time_base as it stands after the header.
    st->time_base = in->streams[index]->time_base;
    if ((ret = avio_open(&out->pb, to.toUtf8().constData(), AVIO_FLAG_WRITE)) < 0)
        return ret;
    AVDictionary* opts = nullptr;
    if (movflags)
        av_dict_set(&opts, "movflags", movflags, 0);
    ret = avformat_write_header(out.get(), &opts);
    // Writing the header leaves the options it did not use in the dictionary, so it is freed
    // before the result is looked at, on success and failure alike.
    av_dict_free(&opts);
    if (ret < 0)
        return ret;
    ff::PacketPtr pkt = ff::makePacket();
    // Any negative result ends the loop, the end of the file as well as a read error, so an
    // unreadable tail shortens the copy without failing it.
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index) {
            av_packet_rescale_ts(pkt.get(), in->streams[index]->time_base, st->time_base);
            // The output has one stream, so its packets carry index 0 whatever number the stream
            // had in the source.
            pkt->stream_index = 0;
            // The byte position refers to the source file; -1 marks it as unknown for the new one.
            pkt->pos = -1;
            av_write_frame(out.get(), pkt.get());
        }
        // av_write_frame leaves the packet with its caller, unlike the interleaved variant, so it
        // is released here, together with the packets of other streams that were passed over.
        av_packet_unref(pkt.get());
    }
    ret = av_write_trailer(out.get());
    return ret < 0 ? ret : 0;
}

// The writer's base.both.mp4 split into base.mp4 (pictures) and base.aac (sound; empty
// without sound).
void splitIntoPieces(const QString& base, bool sound = true)
{
    const QString both = base + ".both";
    // The pictures go into a fragmented MP4, with a header written early and a new fragment at
    // each key frame, so the file stays readable when its end is cut off; cutInputsEndCleanly
    // relies on that. A failed QCOMPARE returns from this helper alone: the test is marked as
    // failed, but its caller carries on.
    QCOMPARE(extractStream(both + ".mp4", base + ".mp4", AVMEDIA_TYPE_VIDEO,
                           "frag_keyframe+empty_moov+delay_moov+default_base_moof"), 0);
    if (sound)
        QCOMPARE(extractStream(both + ".mp4", base + ".aac", AVMEDIA_TYPE_AUDIO, nullptr), 0);
    else
        QFile(base + ".aac").open(QIODevice::WriteOnly); // an empty sound file, as then
    QFile::remove(both + ".mp4");
}

// temp.mp4 with the pictures and temp.aac with the groups, as an earlier version's writer
// left them: the writer's one file split into its two streams.
void makeRecording(const QString& base, int pictures, int groups, int width = 640, int height = 360,
                   int fps = 30)
{
    // The combined file gets a name of its own because the split writes base.mp4, which would
    // otherwise be the file it is still reading from.
    const QString both = base + ".both";
    {
        // The writer lives in its own block, so it is closed and destroyed before the split opens
        // its file.
        EncodeWriter writer(width, height, fps, both);
        QCOMPARE(writer.openResult(), WriterError::None);
        for (int i = 0; i < pictures; ++i) {
            std::vector<uint8_t> pic = rt::makePicture(width, height, i, 90);
            writer.write_video_frame(pic.data());
        }
        for (int g = 0; g < groups; ++g) {
            // A group is half a second: 22050 frames of 4 bytes (two 16-bit channels) are the
            // 88200 bytes passed on. The third argument moves the tone on by the frames already
            // written, so group 1 starts at frame 22050 and the sine runs on without a jump.
            const std::vector<uint8_t> pcm = rt::makeTone(440, 0.4, int64_t(g) * 22050, 22050);
            writer.encodeAudioData(pcm.data(), 88200);
        }
        writer.close_output();
    }
    splitIntoPieces(base, groups > 0);
}

// Bytes that look random but are the same on each run, so a failure can be repeated. The generator
// wraps at 32 bits and gives its top byte, since the low bits of such a generator repeat quickly.
// The first step turns 12345 into 3554416254, whose top byte is 211.
QByteArray junk(int bytes)
{
    QByteArray b(bytes, '\0');
    quint32 x = 12345;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return b;
}

// An M4A whose AAC track is declared in the header but holds no packet.
int writeEmptyM4a(const QString& path)
{
    AVFormatContext* raw = nullptr;
    const QByteArray p = path.toUtf8();
    avformat_alloc_output_context2(&raw, nullptr, nullptr, p.constData());
    if (!raw)
        return AVERROR_UNKNOWN;
    ff::OutputContextPtr out(raw);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ff::CodecContextPtr enc(avcodec_alloc_context3(codec));
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&enc->ch_layout, &stereo);
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = 44100;
    enc->bit_rate = 128000;
    enc->time_base = AVRational{1, 44100};
    // Puts the AAC configuration into the codec's extradata, where the MP4 header takes it from,
    // instead of into the packets, of which there will be none.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(enc.get(), codec, nullptr);
    if (ret < 0)
        return ret;
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    // Copied after avcodec_open2, because opening the encoder is what fills in the extradata and
    // frame size.
    avcodec_parameters_from_context(st->codecpar, enc.get());
    st->time_base = enc->time_base;
    ret = avio_open(&out->pb, p.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return ret;
    AVDictionary* opts = nullptr;
    // With empty_moov the header, track included, is written at once instead of being built from
    // the packets at the end.
    av_dict_set(&opts, "movflags", "empty_moov+frag_keyframe", 0);
    ret = avformat_write_header(out.get(), &opts);
    av_dict_free(&opts);
    if (ret < 0)
        return ret;
    // Nothing is written between header and trailer; that is what leaves the track declared but
    // empty.
    ret = av_write_trailer(out.get());
    return ret < 0 ? ret : 0;
}

// Per stream, in order: each packet's time, flags and bytes (hashed).
std::map<int, std::vector<std::tuple<int64_t, int, size_t>>> packetDigests(const QString& path)
{
    std::map<int, std::vector<std::tuple<int64_t, int, size_t>>> out;
    AVFormatContext* raw = nullptr;
    // Every packet the file holds, also those its edit list leaves out of the playback.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    const int ret = avformat_open_input(&raw, path.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    // A file that cannot be opened gives an empty map, which the callers notice by checking for
    // two streams.
    if (ret < 0)
        return out;
    ff::InputContextPtr in(raw);
    ff::PacketPtr pkt = ff::makePacket();
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const AVStream* st = in->streams[pkt->stream_index];
        // Times are compared in microseconds because the recording and its copy may count in
        // different time bases.
        const int64_t us = av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000000});
        out[pkt->stream_index].emplace_back(us, pkt->flags & AV_PKT_FLAG_KEY,
                                            qHash(QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size)));
        // The hash above reads the packet's bytes in place, without a copy, so the packet may be
        // released only after it.
        av_packet_unref(pkt.get());
    }
    return out;
}

// The writer's own one-file recording: pictures and sound interleaved, fragmented.
void makeOneFileRecording(const QString& base, int pictures)
{
    EncodeWriter writer(640, 360, 30, base);
    QCOMPARE(writer.openResult(), WriterError::None);
    for (int i = 0; i < pictures; ++i) {
        std::vector<uint8_t> pic = rt::makePicture(640, 360, i, 90);
        // The picture number is passed along, which fixes the picture's time at i / 30 s.
        writer.write_video_frame(pic.data(), i);
        // 1470 frames are 44100 / 30, the sound of one picture's time. Both streams therefore grow
        // together: 90 pictures come with 132300 frames, 3 s of each.
        const std::vector<uint8_t> pcm = rt::makeTone(440, 0.4, int64_t(i) * 1470, 1470);
        writer.encodeAudioData(pcm.data(), int(pcm.size()));
    }
    writer.close_output();
}

} // namespace

// Covers three ways to a final MP4: legacy::muxAudioVideo joining a picture file and a sound file,
// ffmpegAVMuxer::copyToRegularMp4 turning the one-file recording into a regular MP4, and
// recoverInterruptedRecording saving what a crash left. The inputs are made by the real
// EncodeWriter inside temporary folders, then damaged or limited where a test needs it. A slot
// ending in _data supplies the rows for the slot of the same name.
class TestAVMuxer : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. FFmpeg's own log is silenced; the messages the tests wait for
    // come through Qt's debug output and are not affected.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    void muxesStreams_data();
    void muxesStreams();
    void picturesKeepTheirPlace();
    void missingVideoLeavesNoFile();
    void audioWithoutPackets();
    void badInputs_data();
    void badInputs();
    void cutInputsEndCleanly();
    void outputDiskRefuses_data();
    void outputDiskRefuses();
    void copiesRecordingUnchanged_data();
    void copiesRecordingUnchanged();
    void oldLayoutRecovered_data();
    void oldLayoutRecovered();
};

void TestAVMuxer::muxesStreams_data()
{
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<int>("fps");
    QTest::newRow("30 fps") << QString("final.mp4") << 30;
    // The name holds a folder, spaces and characters outside ASCII, so it checks that the path
    // survives the way through UTF-8 to FFmpeg.
    QTest::newRow("60 fps, non-ASCII name with spaces") << QString("我的 錄影 é/20240131-23595901.mp4") << 60;
}

void TestAVMuxer::muxesStreams()
{
    QFETCH(QString, outputName);
    QFETCH(int, fps);
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    const int pictures = 45, groups = 4;
    makeRecording(base, pictures, groups, 640, 360, fps);
    const QString out = dir.path() + "/" + outputName;
    // The second row's name includes a folder, which has to exist before the muxer opens its
    // output there.
    QDir().mkpath(QFileInfo(out).path());

    const int fds = openFdCount();
    QCOMPARE(legacy::muxAudioVideo((base + ".aac").toUtf8().constData(),
                                          (base + ".mp4").toUtf8().constData(),
                                          out.toUtf8().constData()),
             FinishError::None);
    QCOMPARE(openFdCount(), fds);

    const rt::Probe video = rt::probe(base + ".mp4", false);
    const rt::Probe pr = rt::probe(out);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.types[0], AVMEDIA_TYPE_VIDEO);
    QCOMPARE(pr.codecs[0], AV_CODEC_ID_H264);
    QCOMPARE(pr.types[1], AVMEDIA_TYPE_AUDIO);
    QCOMPARE(pr.codecs[1], AV_CODEC_ID_AAC);
    QCOMPARE(pr.sampleRate, 44100);
    QCOMPARE(pr.channels, 2);
    // The counting units: the video input's time base, 1/sample rate for the sound.
    QCOMPARE(pr.timeBases[0].num, video.timeBases[0].num);
    QCOMPARE(pr.timeBases[0].den, video.timeBases[0].den);
    QCOMPARE(pr.timeBases[1].num, 1);
    QCOMPARE(pr.timeBases[1].den, 44100);

    const auto v = rt::packetsOf(pr, 0);
    QCOMPARE(int(v.size()), pictures);
    // The distance of the first two pictures is taken as the unit, so the check holds at 30 and 60
    // fps and in whatever time base the file uses.
    const int64_t d = v[1].pts - v[0].pts;
    QVERIFY(d > 0);
    for (int i = 0; i < int(v.size()); ++i) {
        // Picture i must lie at i * d, which also requires the first one to be at 0 and allows no
        // gap. Equal dts and pts mean that no picture is stored out of its display order.
        QCOMPARE(v[i].pts, int64_t(i) * d);
        QCOMPARE(v[i].dts, v[i].pts);
    }
    const auto a = rt::packetsOf(pr, 1);
    // A group of 22050 frames holds 21 whole AAC packets of 1024 samples (21.5). Four groups are
    // 88200 frames, about 86 packets, and at least 84 are asked for.
    QVERIFY2(a.size() >= size_t(groups * 21), qPrintable(QString::number(a.size())));
    for (int i = 0; i < int(a.size()); ++i)
        QCOMPARE(a[i].pts, int64_t(i) * 1024);

    // It plays to the end: every packet decodes.
    QCOMPARE(pr.decodeErrors, 0);
    QCOMPARE(pr.videoFramesDecoded, pictures);
    QVERIFY(pr.audioFramesDecoded >= groups * 21);
    const rt::Decoded sound = rt::decodeAudio(out);
    // Measures one second of the 440 Hz tone, starting after the first four AAC frames (4096
    // samples). The tone was written at 0.4, so 0.3 leaves room for the coding loss but not for
    // missing or repeated sound.
    QVERIFY(rt::goertzel(sound.mono, 44100, 440, 4096, 44100) > 0.3);
}

// Pictures that never reached the encoder (the first ten, and five in the middle) must not
// pull the later pictures ahead of the sound in the final file.
void TestAVMuxer::picturesKeepTheirPlace()
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    {
        EncodeWriter writer(640, 360, 30, base + ".both");
        QCOMPARE(writer.openResult(), WriterError::None);
        std::vector<int64_t> numbers;
        // Numbers 10 to 19 and 25 to 44 make 30 pictures. In the file, packet 0 is therefore
        // picture 10, packet 10 is picture 25 and packet 29 is picture 44, the three places
        // checked below.
        for (int64_t n = 10; n < 20; ++n)
            numbers.push_back(n);
        for (int64_t n = 25; n < 45; ++n)
            numbers.push_back(n);
        for (int64_t n : numbers) {
            std::vector<uint8_t> pic = rt::makePicture(640, 360, int(n), 90);
            writer.write_video_frame(pic.data(), n);
        }
        for (int g = 0; g < 4; ++g) {
            const std::vector<uint8_t> pcm = rt::makeTone(440, 0.4, int64_t(g) * 22050, 22050);
            writer.encodeAudioData(pcm.data(), 88200);
        }
        writer.close_output();
    }
    splitIntoPieces(base);
    const QString out = dir.path() + "/final.mp4";
    QCOMPARE(legacy::muxAudioVideo((base + ".aac").toUtf8().constData(),
                                          (base + ".mp4").toUtf8().constData(),
                                          out.toUtf8().constData()),
             FinishError::None);
    const rt::Probe pr = rt::probe(out);
    QCOMPARE(pr.result, 0);
    const auto v = rt::packetsOf(pr, 0);
    QCOMPARE(int(v.size()), 30);
    // Seconds per tick. The 2 ms tolerance below covers rounding to the file's time base and is
    // far less than the 33 ms of one picture, so a shift by a single picture would show.
    const double tb = av_q2d(pr.timeBases[0]);
    // Picture n is shown at n / 30 s, whatever came before it.
    QVERIFY2(std::abs(v[0].pts * tb - 10.0 / 30) < 0.002, qPrintable(QString::number(v[0].pts * tb)));
    QVERIFY2(std::abs(v[10].pts * tb - 25.0 / 30) < 0.002, qPrintable(QString::number(v[10].pts * tb)));
    QVERIFY2(std::abs(v[29].pts * tb - 44.0 / 30) < 0.002, qPrintable(QString::number(v[29].pts * tb)));
    QCOMPARE(pr.decodeErrors, 0);
}

void TestAVMuxer::missingVideoLeavesNoFile()
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    makeRecording(base, 5, 2);
    const QString missing = dir.path() + "/missing.mp4";
    const QString out = dir.path() + "/final.mp4";
    // An expected message that never arrives fails the test too, so these two lines check the
    // wording as well as keep the log quiet.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("LegacyMuxer: Could not open video input file '%1'").arg(missing)));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LegacyMuxer: Error occurred: .+"));
    QCOMPARE(legacy::muxAudioVideo((base + ".aac").toUtf8().constData(),
                                          missing.toUtf8().constData(), out.toUtf8().constData()),
             FinishError::CopyFailed);
    QVERIFY(!QFileInfo::exists(out));
}

void TestAVMuxer::audioWithoutPackets()
{
    // An audio input whose container has the stream but no packet at all.
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    // No sound groups are written; the empty base.aac this leaves is not used, as the M4A below
    // takes its place.
    makeRecording(base, 20, 0);
    const QString empty = dir.path() + "/empty.m4a";
    QCOMPARE(writeEmptyM4a(empty), 0);
    const QString out = dir.path() + "/final.mp4";
    QCOMPARE(legacy::muxAudioVideo(empty.toUtf8().constData(),
                                          (base + ".mp4").toUtf8().constData(), out.toUtf8().constData()),
             FinishError::None);
    const rt::Probe pr = rt::probe(out);
    QCOMPARE(pr.result, 0);
    QCOMPARE(pr.decodeErrors, 0);
    QCOMPARE(pr.videoFramesDecoded, 20);
}

void TestAVMuxer::badInputs_data()
{
    QTest::addColumn<QString>("audio");   // "ok" = the recording's temp.aac
    QTest::addColumn<QString>("video");   // "ok" = the recording's temp.mp4
    QTest::addColumn<QString>("message"); // a pattern of the first message expected
    // Which step rejects junk depends on how far FFmpeg's format detection gets, so any of the
    // three messages is accepted.
    QTest::newRow("damaged audio") << "junk.aac" << "ok" << "ffmpegBSupport: (Could not open input file|Could not open find stream info|Cannot find an audio stream).*";
    QTest::newRow("audio is a folder") << "folder.aac" << "ok" << "ffmpegBSupport: Could not open input file .*";
    // The recording's own picture file serves as the sound input: it opens well, but holds no
    // audio stream.
    QTest::newRow("audio has no sound") << "video-as-audio" << "ok" << "ffmpegBSupport: Cannot find an audio stream in the input file .*";
    QTest::newRow("truncated video") << "ok" << "truncated.mp4" << "LegacyMuxer: (Could not open video input file|Failed to retrieve video input stream information|Cannot find an video stream in the video input file).*";
    QTest::newRow("video is a folder") << "ok" << "folder.mp4" << "LegacyMuxer: Could not open video input file .*";
    QTest::newRow("damaged video") << "ok" << "junk.mp4" << "LegacyMuxer: (Could not open video input file|Failed to retrieve video input stream information).*";
}

void TestAVMuxer::badInputs()
{
    QFETCH(QString, audio);
    QFETCH(QString, video);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    makeRecording(base, 30, 2);
    // Turns a name from the table into a path and creates the bad file on the way. The start of
    // the name says what to make and its extension stays as given; "ok" stands for the good file
    // of that role, passed as the second argument.
    auto resolve = [&](const QString& name, const QString& ok) {
        if (name == "ok")
            return ok;
        if (name == "video-as-audio")
            return base + ".mp4";
        const QString path = dir.path() + "/" + name;
        if (name.startsWith("folder")) {
            QDir().mkpath(path);
        } else if (name.startsWith("junk")) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(junk(50000));
        } else if (name.startsWith("truncated")) {
            QFile in(ok);
            in.open(QIODevice::ReadOnly);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // The video is written in fragments, so only a cut inside its header makes it
            // unreadable; a cut later loses the last fragment alone.
            f.write(in.readAll().left(40));
        }
        return path;
    };
    const QString a = resolve(audio, base + ".aac");
    const QString v = resolve(video, base + ".mp4");
    const QString out = dir.path() + "/final.mp4";
    // Both messages must come: first the reason, then the general line that ends the failed run.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^" + message + "$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^LegacyMuxer: Error occurred: .+"));
    // Counted after the bad files are made, so a difference can come only from the muxer's early
    // exits.
    const int fds = openFdCount();
    QCOMPARE(legacy::muxAudioVideo(a.toUtf8().constData(), v.toUtf8().constData(),
                                          out.toUtf8().constData()),
             FinishError::CopyFailed);
    QCOMPARE(openFdCount(), fds);
    QVERIFY(!QFileInfo::exists(out));
}

void TestAVMuxer::cutInputsEndCleanly()
{
    // Temporaries whose last packets a full disk cut off half-way: the final file holds
    // every whole packet and decodes without an error.
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    makeRecording(base, 60, 4);
    for (const char* ext : {".mp4", ".aac"}) {
        QFile f(base + ext);
        // Resized while closed, by name. Losing 100 bytes breaks the end of the last packet or
        // fragment and leaves the start of the file as it was.
        QVERIFY(f.resize(f.size() - 100));
    }
    const QString out = dir.path() + "/final.mp4";
    QCOMPARE(legacy::muxAudioVideo((base + ".aac").toUtf8().constData(),
                                          (base + ".mp4").toUtf8().constData(), out.toUtf8().constData()),
             FinishError::None);
    const rt::Probe pr = rt::probe(out);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.decodeErrors, 0);
    // 60 pictures were written, so up to 12 may go with the damaged last fragment. For the sound,
    // 80 of about 86 packets must remain.
    QVERIFY2(pr.videoFramesDecoded >= 48, qPrintable(QString::number(pr.videoFramesDecoded)));
    QVERIFY(pr.audioFramesDecoded >= 80);
}

void TestAVMuxer::outputDiskRefuses_data()
{
    // The output may grow to this share of its full size (a file-size limit, as a disk that
    // fills up), and the code the muxer then gives for the failure.
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("failure");
    // A share of 0 leaves the limit as it is, and a successful run has to report code 0.
    QTest::newRow("room for all") << 0.0 << 0;
    QTest::newRow("full among the pictures") << 0.5 << AVERROR(EFBIG);
    // Every picture and sound packet fits, the index written at the end does not: the file
    // would look finished but play nowhere.
    QTest::newRow("full within the index") << -64.0 << AVERROR(EFBIG);
}

// Muxes once without a limit to learn the full size, then again with a file-size limit derived
// from it. The second run must give the matching error code or, with room for all, a file of the
// same size.
void TestAVMuxer::outputDiskRefuses()
{
    QFETCH(double, share);
    QFETCH(int, failure);
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    makeRecording(base, 90, 6);
    const QByteArray aac = (base + ".aac").toUtf8();
    const QByteArray mp4 = (base + ".mp4").toUtf8();
    const QByteArray free = (dir.path() + "/free.mp4").toUtf8();
    QCOMPARE(legacy::muxAudioVideo(aac.constData(), mp4.constData(), free.constData()), FinishError::None);
    const qint64 size = QFileInfo(QString::fromUtf8(free)).size();
    QVERIFY(size > 64 * 1024);

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is changed below. An ordinary process can raise it again up to the hard
    // limit, which is what makes restoring it possible.
    rlimit limit = old;
    // A positive share is a fraction of the full size, a negative one a number of bytes short of
    // it. For a file of 100000 bytes, 0.5 allows 50000 and -64 allows 99936.
    if (share > 0)
        limit.rlim_cur = rlim_t(double(size) * share);
    else if (share < 0)
        limit.rlim_cur = rlim_t(double(size) + share);
    const QString out = dir.path() + "/final.mp4";
    // A value that no row expects, so the test notices if the muxer leaves the code unset, on
    // success as well.
    int code = 12345;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const FinishError result = legacy::muxAudioVideo(aac.constData(), mp4.constData(), out.toUtf8().constData(), &code);
    // The limit holds for the whole process, so it is lifted before the results are checked: a
    // failed check returns at once and would leave the later tests unable to write their files.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    QCOMPARE(code, failure);
    QCOMPARE(result, failure == 0 ? FinishError::None : FinishError::CopyFailed);
    if (failure == 0)
        QCOMPARE(QFileInfo(out).size(), size);
}

void TestAVMuxer::copiesRecordingUnchanged_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure"); // 0: the copy succeeds
    QTest::newRow("whole recording") << "none" << 0;
    QTest::newRow("recording cut inside its last fragment (a crash)") << "cut" << 0;
    QTest::newRow("recording cut inside a fragment's index (a full disk)") << "cut index" << 0;
    QTest::newRow("output disk full among the packets") << "full" << AVERROR(EFBIG);
    QTest::newRow("output disk full within the index") << "index" << AVERROR(EFBIG);
    QTest::newRow("no recording") << "missing" << AVERROR(ENOENT);
    // Here the file exists and opens, but its content is not recognised, hence a different code
    // from the missing file's.
    QTest::newRow("not a recording") << "junk" << AVERROR_INVALIDDATA;
}

void TestAVMuxer::copiesRecordingUnchanged()
{
    // The stop's copy of the fragmented recording into a regular MP4: every packet as it was
    // (no re-encoding), in an unfragmented file; a cut recording gives its whole packets; any
    // refused write or unreadable input is a failure with its code, and no file is claimed.
    QFETCH(QString, fault);
    QFETCH(int, failure);
    std::signal(SIGXFSZ, SIG_IGN);
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp", in = base + ".mp4", out = dir.path() + "/final.mp4";
    makeOneFileRecording(base, 90);
    // Taken before the file is damaged, as the reference for the whole and the cut rows alike.
    const auto before = packetDigests(in);
    QCOMPARE(int(before.size()), 2);
    int free = 0;
    QCOMPARE(ffmpegAVMuxer::copyToRegularMp4(in.toUtf8().constData(), (dir.path() + "/free.mp4").toUtf8().constData(), &free), FinishError::None);
    // An undisturbed copy gives the size from which the two disk-full limits are derived.
    const qint64 size = QFileInfo(dir.path() + "/free.mp4").size();

    if (fault == "cut") {
        QFile f(in);
        QVERIFY(f.resize(f.size() - 100));
    } else if (fault == "cut index") {
        QFile f(in);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An MP4 box starts with its 4-byte size, followed by its type, so the box begins 4 bytes
        // before the word "moof". If the word is missing, -1 - 4 gives -5 and the check below
        // fails.
        const qint64 moof = f.readAll().lastIndexOf("moof") - 4;
        // Closed before the resize, since a file opened for reading only cannot be resized through
        // its handle.
        f.close();
        QVERIFY(moof > 0);
        // Keeps the last fragment's 8-byte box header and the 16 bytes after it. The box then
        // announces more than the file holds, and that fragment's packet tables are gone.
        QVERIFY(f.resize(moof + 24));
    } else if (fault == "missing") {
        QVERIFY(QFile::remove(in));
    } else if (fault == "junk") {
        QFile f(in);
        // Opening for writing empties the good recording first, so nothing but junk remains under
        // its name.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk(50000));
    }
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    if (fault == "full")
        limit.rlim_cur = rlim_t(size / 2);
    else if (fault == "index")
        limit.rlim_cur = rlim_t(size - 64);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int fds = openFdCount();
    // Starts at a value other than 0, so a successful copy has to set the code itself.
    int code = 1;
    const FinishError result = ffmpegAVMuxer::copyToRegularMp4(in.toUtf8().constData(), out.toUtf8().constData(), &code);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QCOMPARE(openFdCount(), fds);
    QCOMPARE(code, failure);
    // For the failing rows the result, the code and the closed descriptors are the whole check;
    // the packet comparison below needs a finished file.
    if (failure != 0) {
        QCOMPARE(result, FinishError::CopyFailed);
        return;
    }
    QCOMPARE(result, FinishError::None);
    QVERIFY(!rt::hasFragments(out));
    const rt::Probe pr = rt::probe(out);
    QCOMPARE(pr.result, 0);
    QCOMPARE(pr.decodeErrors, 0);
    const auto after = packetDigests(out);
    QCOMPARE(int(after.size()), 2);
    // A cut recording may lose up to 30 packets per stream, so at least 60 of the 90 pictures must
    // remain, and what remains must match the original from its first packet on, with no gap.
    for (const auto& stream : before) {
        const auto& copied = after.at(stream.first);
        if (fault == "none") {
            // Packets are compared one by one before the counts, so that a failure names the first
            // one that differs. The shorter length bounds the loop, as the counts may still
            // disagree here.
            for (size_t i = 0; i < std::min(copied.size(), stream.second.size()); ++i)
                QVERIFY2(copied[i] == stream.second[i],
                         qPrintable(QString("stream %1 packet %2: %3/%4/%5 vs %6/%7/%8").arg(stream.first).arg(i)
                                        .arg(std::get<0>(copied[i])).arg(std::get<1>(copied[i])).arg(std::get<2>(copied[i]))
                                        .arg(std::get<0>(stream.second[i])).arg(std::get<1>(stream.second[i])).arg(std::get<2>(stream.second[i]))));
            QVERIFY2(copied.size() == stream.second.size(),
                     qPrintable(QString("stream %1: %2 of %3 packets, last %4 us").arg(stream.first).arg(copied.size())
                                    .arg(stream.second.size()).arg(std::get<0>(stream.second.back()))));
        } else {
            // The whole packets before the cut, unchanged.
            QVERIFY2(copied.size() + 30 >= stream.second.size() && !copied.empty(),
                     qPrintable(QString("%1 of %2").arg(copied.size()).arg(stream.second.size())));
            QVERIFY(std::equal(copied.begin(), copied.end(), stream.second.begin()));
        }
    }
}

void TestAVMuxer::oldLayoutRecovered_data()
{
    // The value decides what temp.wav becomes: a readable tone, 4000 bytes of junk, or no file at
    // all.
    QTest::addColumn<QString>("microphone"); // "tone", "junk" or "none"
    QTest::newRow("with the microphone") << "tone";
    QTest::newRow("unreadable microphone") << "junk";
    QTest::newRow("no microphone") << "none";
}

void TestAVMuxer::oldLayoutRecovered()
{
    // An earlier version's crash left temp.mp4 (pictures), temp.aac (console sound) and
    // temp.wav (microphone) with the name noted: the next start saves one playable file under
    // that name, the microphone mixed in when it can be read, and clears the temporary folder.
    QFETCH(QString, microphone);
    QTemporaryDir data, out;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Set before the temporary folder is asked for, so that the pieces are written to, and
    // recovered from, a throwaway folder instead of the user's own data.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString temp = recordingTempFolder();
    makeRecording(temp + "/temp", 60, 4);
    if (microphone == "tone")
        QVERIFY(rt::writeWav(temp + "/temp.wav", 44100, 1, 1000, 2.0));
    else if (microphone == "junk") {
        QFile f(temp + "/temp.wav");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk(4000));
    }
    // The name is noted without an extension; the recovered file is expected under it with .mp4
    // added.
    const QString base = out.path() + "/20240131-23595901";
    QVERIFY(writeRecordingName(base));

    const RecoveryResult r = recoverInterruptedRecording();
    // Put back before the first check, because a failed check leaves the function at once and the
    // changed variable would stay.
    qputenv("XDG_DATA_HOME", oldData);
    QVERIFY(r.attempted);
    QCOMPARE(r.recoveredPath, base + ".mp4");
    QVERIFY(r.keptPieces.isEmpty());
    const rt::Probe pr = rt::probe(r.recoveredPath);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.videoFramesDecoded, 60);
    const rt::Decoded sound = rt::decodeAudio(r.recoveredPath);
    QCOMPARE(sound.result, 0);
    // The console's 440 Hz must be there in all three rows, so an unreadable microphone may not
    // cost the console sound.
    QVERIFY(rt::goertzel(sound.mono, 44100, 440, 0, 44100) > 0.05);
    // The microphone's tone lies at 1000 Hz, away from the console's 440 Hz, so the two can be
    // measured apart in the mix: above 0.05 when it was readable, below 0.01 otherwise.
    const double mic = rt::goertzel(sound.mono, 44100, 1000, 0, 44100);
    QVERIFY2(microphone == "tone" ? mic > 0.05 : mic < 0.01, qPrintable(QString::number(mic)));
    // Hidden entries are counted too, so a leftover dot file would fail the test as well as a
    // forgotten piece.
    QCOMPARE(QDir(temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 0);
}

// Runs the tests with a core application and no GUI, so they need no display.
QTEST_GUILESS_MAIN(TestAVMuxer)
#include "tst_avmuxer.moc"
