// The recording writer against real files: what FFmpeg reads back from temp.mp4 (picture and
// sound in one file), the sound's gain and framing, failed opens and the performance rule.
#include "RecordingTestUtil.h"
#include "SanitizedBuild.h"

#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

// A picture of noise: it compresses badly, so the files grow fast.
std::vector<uint8_t> noisePicture(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> pic(size_t(width) * height * 3 / 2);
    for (uint8_t& b : pic) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    return pic;
}

} // namespace

class TestEncodeWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); }
    void init() { EncodeThread::setVolume(1.0f); EncodeWriter::setTestEncodeDelayMs(0); }
    void videoStream_data();
    void videoStream();
    void picturesAtGivenTimes();
    void soundToneAndGain();
    void soundFraming();
    void failedOpenWritesNothing_data();
    void failedOpenWritesNothing();
    void pathsWithDotsAndNonAscii_data();
    void pathsWithDotsAndNonAscii();
    void performanceRule_data();
    void performanceRule();
    void diskRefusalIsLasting();
    void presetSteps_data();
    void presetSteps();
};

void TestEncodeWriter::videoStream_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<QString>("preset");
    QTest::newRow("1280x720/60") << 1280 << 720 << 60 << 4250000 << "veryfast";
    QTest::newRow("1920x1080/30") << 1920 << 1080 << 30 << 5250000 << "veryfast";
    QTest::newRow("1920x1080/60") << 1920 << 1080 << 60 << 7000000 << "veryfast";
    // The faster preset a slow machine steps to keeps the same kind of stream.
    QTest::newRow("1920x1080/60, faster preset") << 1920 << 1080 << 60 << 7000000 << X264Setup::presets().back();
}

void TestEncodeWriter::videoStream()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, bitRate);
    QFETCH(QString, preset);
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    const int pictures = 30;
    // Whether the encoder keeps up is speed (performanceRule checks the rule itself): a
    // sanitized build, or two cores shared with a build, encodes 1080p far below real time.
    struct RuleOff {
        RuleOff() { EncodeWriter::setPerformanceRuleEnabled(false); }
        ~RuleOff() { EncodeWriter::setPerformanceRuleEnabled(true); }
    } ruleOff;
    {
        const X264Setup setup(preset, fps);
        EncodeWriter writer(width, height, fps, base, &setup);
        QCOMPARE(writer.openResult(), WriterError::None);
        QCOMPARE(writer.bitRate(), bitRate);
        for (int i = 0; i < pictures; ++i) {
            std::vector<uint8_t> pic = rt::makePicture(width, height, i, 100);
            const WriterError ret = writer.write_video_frame(pic.data());
            QVERIFY2(ret == WriterError::None, qPrintable(toString(ret)));
        }
        QCOMPARE(writer.frameCount(), pictures);
        writer.close_output();
    }
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.types[0], AVMEDIA_TYPE_VIDEO);
    QCOMPARE(pr.types[1], AVMEDIA_TYPE_AUDIO);
    QCOMPARE(pr.codecs[0], AV_CODEC_ID_H264);
    QCOMPARE(pr.profile, int(FF_PROFILE_H264_HIGH));
    QCOMPARE(pr.width, width);
    QCOMPARE(pr.height, height);
    QCOMPARE(av_q2d(pr.frameRates[0]), double(fps));
    QCOMPARE(pr.decodeErrors, 0);
    QCOMPARE(pr.videoFramesDecoded, pictures);
    QCOMPARE(pr.bFrames, 0);
    const auto packets = rt::packetsOf(pr, 0);
    QCOMPARE(int(packets.size()), pictures);
    for (int i = 0; i < pictures; ++i) {
        // No B-frames: packets come in presentation order, one picture period apart.
        QCOMPARE(packets[i].pts, packets[i].dts);
        if (i > 0)
            QCOMPARE(packets[i].pts - packets[i - 1].pts, packets[1].pts - packets[0].pts);
        QVERIFY2(packets[i].key == (i % 12 == 0), qPrintable(QString("packet %1").arg(i)));
    }
    QCOMPARE(av_q2d(pr.timeBases[0]) * double(packets[1].pts - packets[0].pts), 1.0 / fps);
}

void TestEncodeWriter::picturesAtGivenTimes()
{
    // Pictures placed at their own times keep the gaps of pictures dropped before the writer;
    // a time already written is refused.
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    {
        EncodeWriter writer(640, 360, 30, base);
        const int64_t times[] = {0, 1, 2, 5, 5, 3, 6, 9};
        int refused = 0;
        for (int i = 0; i < 8; ++i) {
            std::vector<uint8_t> pic = rt::makePicture(640, 360, i, 100);
            const WriterError ret = writer.write_video_frame(pic.data(), times[i]);
            refused += (i == 4 || i == 5) && ret == WriterError::TimeAlreadyWritten;
        }
        QCOMPARE(refused, 2);
        QCOMPARE(writer.frameCount(), 6);
    }
    const rt::Probe pr = rt::probe(base + ".mp4");
    const auto packets = rt::packetsOf(pr, 0);
    QCOMPARE(int(packets.size()), 6);
    const int64_t d = packets[1].pts - packets[0].pts;
    const int64_t expected[] = {0, 1, 2, 5, 6, 9};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(packets[i].pts, expected[i] * d);
}

void TestEncodeWriter::soundToneAndGain()
{
    // The same tone at gain 1.0 and 0.01: AAC stereo 44100 Hz beside the pictures, 40 dB apart.
    double level[2] = {0, 0};
    const float gains[2] = {1.0f, 0.01f};
    for (int g = 0; g < 2; ++g) {
        EncodeThread::setVolume(gains[g]);
        QTemporaryDir dir;
        const QString base = dir.path() + "/temp";
        {
            EncodeWriter writer(1280, 720, 60, base);
            QCOMPARE(writer.openResult(), WriterError::None);
            for (int group = 0; group < 6; ++group) {
                const std::vector<uint8_t> pcm = rt::makeTone(1000, 0.5, int64_t(group) * 22050, 22050);
                QCOMPARE(int(pcm.size()), 88200);
                writer.encodeAudioData(pcm.data(), 88200);
            }
            writer.close_output();
        }
        const rt::Probe pr = rt::probe(base + ".mp4", false);
        QCOMPARE(pr.result, 0);
        QVERIFY2(pr.format.contains("mp4"), qPrintable(pr.format));
        QCOMPARE(int(pr.types.size()), 2);
        QCOMPARE(pr.codecs[1], AV_CODEC_ID_AAC);
        QCOMPARE(pr.sampleRate, 44100);
        QCOMPARE(pr.channels, 2);
        const rt::Decoded d = rt::decodeAudio(base + ".mp4");
        QCOMPARE(d.result, 0);
        QVERIFY(d.mono.size() > 44100 * 2);
        level[g] = rt::goertzel(d.mono, 44100, 1000, 22050, 44100);
        const double off = rt::goertzel(d.mono, 44100, 3000, 22050, 44100);
        QVERIFY2(off < level[g] * 0.05, qPrintable(QString("%1 vs %2").arg(off).arg(level[g])));
    }
    QVERIFY2(std::abs(level[0] - 0.5) < 0.05, qPrintable(QString::number(level[0])));
    const double db = 20 * std::log10(level[1] / level[0]);
    QVERIFY2(std::abs(db + 40.0) < 1.5, qPrintable(QString("%1 dB").arg(db)));
}

void TestEncodeWriter::soundFraming()
{
    // 88200 bytes = 21 frames of 4096 bytes + 2184; with those 2184 in front the next group
    // gives 22 frames and keeps 272, which the close encodes as one more, padded.
    QTemporaryDir dir;
    EncodeWriter writer(1280, 720, 60, dir.path() + "/temp");
    QCOMPARE(writer.openResult(), WriterError::None);
    const std::vector<uint8_t> pcm = rt::makeTone(440, 0.3, 0, 22050);
    writer.encodeAudioData(pcm.data(), 88200);
    QCOMPARE(writer.audioFramesEncoded(), 21);
    QCOMPARE(writer.leftoverBytes(), 2184);
    writer.encodeAudioData(pcm.data(), 88200);
    QCOMPARE(writer.audioFramesEncoded(), 21 + 22);
    QCOMPARE(writer.leftoverBytes(), 272);
    // The close pads those last 68 frames to a whole frame instead of dropping them.
    writer.close_output();
    QCOMPARE(writer.audioFramesEncoded(), 21 + 22 + 1);
}

void TestEncodeWriter::failedOpenWritesNothing_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("missing folder") << QString("/nonexistent-zevrin/deeper/temp");
    QTest::newRow("folder is a file") << QString("FILE/temp");
}

void TestEncodeWriter::failedOpenWritesNothing()
{
    QFETCH(QString, base);
    QTemporaryDir dir;
    if (base.startsWith("FILE")) {
        QFile f(dir.path() + "/plain");
        QVERIFY(f.open(QIODevice::WriteOnly));
        base.replace("FILE", dir.path() + "/plain");
    }
    EncodeWriter writer(1280, 720, 60, base);
    QCOMPARE(writer.openResult(), WriterError::FileNotOpened);
    QVERIFY(!writer.isOpen());
    std::vector<uint8_t> pic = rt::makePicture(1280, 720, 0);
    QCOMPARE(writer.write_video_frame(pic.data()), WriterError::NotOpen);
    const std::vector<uint8_t> pcm = rt::makeTone(440, 0.3, 0, 22050);
    QCOMPARE(writer.encodeAudioData(pcm.data(), 88200), WriterError::NotOpen);
    QCOMPARE(writer.frameCount(), 0);
    writer.close_output();
    writer.close_output(); // a second close does nothing
    QVERIFY(!QFileInfo::exists(base + ".mp4"));
}

void TestEncodeWriter::pathsWithDotsAndNonAscii_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("dot in folder") << QString("rec.d/v1.2");
    QTest::newRow("non-ASCII and spaces") << QString("錄影 資料/ünï cødé");
}

void TestEncodeWriter::pathsWithDotsAndNonAscii()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    const QString path = dir.path() + "/" + folder;
    QVERIFY(QDir().mkpath(path));
    {
        EncodeWriter writer(1280, 720, 60, path + "/temp");
        QCOMPARE(writer.openResult(), WriterError::None);
        std::vector<uint8_t> pic = rt::makePicture(1280, 720, 0);
        writer.write_video_frame(pic.data());
        const std::vector<uint8_t> pcm = rt::makeTone(440, 0.3, 0, 22050);
        writer.encodeAudioData(pcm.data(), 88200);
    } // the destructor closes the files
    const rt::Probe pr = rt::probe(path + "/temp.mp4");
    QCOMPARE(pr.videoFramesDecoded, 1);
    QCOMPARE(pr.codecs.at(1), AV_CODEC_ID_AAC);
    QVERIFY(pr.audioFramesDecoded > 0);
}

void TestEncodeWriter::performanceRule_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("reports");
    QTest::newRow("keeps up") << 0 << 0;
    QTest::newRow("slowed encoder") << 50 << 1;
}

void TestEncodeWriter::performanceRule()
{
    // Pictures offered at 30 per second for 4 s; the writer reports PerformanceTooLow once when each
    // picture costs more than its share of a second, and never when it keeps up.
    QFETCH(int, delayMs);
    QFETCH(int, reports);
    EncodeWriter::setTestEncodeDelayMs(delayMs);
    QTemporaryDir dir;
    EncodeWriter writer(640, 360, 30, dir.path() + "/temp");
    QCOMPARE(writer.openResult(), WriterError::None);
    int seen = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(4000); ++i) {
        std::vector<uint8_t> pic = rt::makePicture(640, 360, i, 100);
        if (writer.write_video_frame(pic.data()) == WriterError::PerformanceTooLow)
            ++seen;
        std::this_thread::sleep_until(start + std::chrono::microseconds(33333) * (i + 1));
    }
    QCOMPARE(seen, reports);
    EncodeWriter::setTestEncodeDelayMs(0);
}

void TestEncodeWriter::diskRefusalIsLasting()
{
    // The files may grow only a little further (a file-size limit, as a disk that fills up):
    // the first refused write is noted with its code, nothing more is encoded from then on,
    // and what reached the files before stays readable.
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the test
    QTemporaryDir dir;
    const QString base = dir.path() + "/temp";
    EncodeWriter writer(640, 360, 30, base);
    QCOMPARE(writer.openResult(), WriterError::None);
    const std::vector<uint8_t> pcm = rt::makeTone(440, 0.3, 0, 22050);
    int picture = 0;
    auto feed = [&] {
        std::vector<uint8_t> pic = noisePicture(640, 360, uint32_t(picture));
        const WriterError ret = writer.write_video_frame(pic.data());
        if (++picture % 15 == 0)
            writer.encodeAudioData(pcm.data(), 88200);
        return ret;
    };
    while (picture < 60)
        feed();
    QCOMPARE(writer.writeFailure(), 0);
    // The pictures already in closed fragments (the encoder and the open fragment hold the
    // newest ones).
    const int inFile = rt::probe(base + ".mp4").videoFramesDecoded;
    QVERIFY2(inFile >= 24, qPrintable(QString::number(inFile)));

    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(QFileInfo(base + ".mp4").size() + 64 * 1024);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    while (writer.writeFailure() == 0 && picture < 600)
        feed();
    const int failure = writer.writeFailure();
    const int encoded = writer.frameCount();
    const WriterError refused = feed();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    QVERIFY2(failure == AVERROR(EFBIG), qPrintable(ff::errorText(failure)));
    QCOMPARE(refused, WriterError::DiskRefused);
    QCOMPARE(writer.frameCount(), encoded); // the refused picture was not encoded
    QCOMPARE(writer.encodeAudioData(pcm.data(), 88200), WriterError::DiskRefused);
    writer.close_output();
    QCOMPARE(writer.writeFailure(), failure); // the first code stays

    const rt::Probe video = rt::probe(base + ".mp4");
    QCOMPARE(video.result, 0);
    QVERIFY2(video.videoFramesDecoded >= inFile, qPrintable(QString::number(video.videoFramesDecoded)));
    QVERIFY(video.videoFramesDecoded < encoded);
    const rt::Decoded sound = rt::decodeAudio(base + ".mp4");
    QCOMPARE(sound.result, 0);
    QVERIFY(sound.mono.size() >= 44100u); // the groups before the limit
}

void TestEncodeWriter::presetSteps_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<double>("sustainableFps");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("next");
    QTest::newRow("keeps up with room") << "veryfast" << 75.0 << 60 << "veryfast";
    QTest::newRow("keeps up without a fifth to spare") << "veryfast" << 70.0 << 60 << X264Setup::presets().at(1);
    QTest::newRow("falls behind") << "veryfast" << 25.0 << 30 << X264Setup::presets().at(1);
    QTest::newRow("the fastest falls behind: stays, the warning's case") << X264Setup::presets().back() << 20.0 << 30
                                                                          << X264Setup::presets().back();
    QTest::newRow("nothing measured") << "veryfast" << 0.0 << 30 << "veryfast";
    QTest::newRow("unknown preset") << "placebo" << 100.0 << 30 << "veryfast";
}

void TestEncodeWriter::presetSteps()
{
    QFETCH(QString, preset);
    QFETCH(double, sustainableFps);
    QFETCH(int, fps);
    QFETCH(QString, next);
    QCOMPARE(X264Setup::nextPreset(preset, sustainableFps, fps), next);
}

QTEST_GUILESS_MAIN(TestEncodeWriter)
#include "tst_encodewriter.moc"
