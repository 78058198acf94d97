// The instant replay end to end on the simulated dongle: the window goes live with the switch
// on, the replay's ring fills from the recording's encode pipeline, R saves a clip into the
// export folder, and the clip's pictures (their counters read back) are the seconds before the
// press, each at its own time; the ring goes when the picture does and comes back with the next.
#include "recording/RecordingTestUtil.h"
#include "recording/replay/SimCounter.h"
#include "window/tst_mainwindow_fixture.h"

#include "mainwindow/ReplayControls.h"

#include <QCheckBox>
#include "recording/EncodeWriter.h"
#include "recording/RecordingSession.h"
#include "recording/replay/ReplaySession.h"

#include <atomic>

namespace {

// Every picture of a clip: its time and the counter it shows.
struct Shown {
    double seconds;
    int counter;
};

std::vector<Shown> countersOf(const QString& path, int* failure)
{
    std::vector<Shown> shown;
    AVFormatContext* raw = nullptr;
    *failure = avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr);
    if (*failure < 0)
        return shown;
    ff::InputContextPtr in(raw);
    avformat_find_stream_info(in.get(), nullptr);
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* st = in->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    *failure = avcodec_open2(dec.get(), codec, nullptr);
    if (*failure < 0)
        return shown;
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            shown.push_back({double(frame->best_effort_timestamp) * av_q2d(st->time_base),
                             simcounter::read(frame->data[0], frame->linesize[0], frame->width, frame->height)});
            av_frame_unref(frame.get());
        }
    };
    bool first = true;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index) {
            if (first && !(pkt->flags & AV_PKT_FLAG_KEY))
                *failure = AVERROR_INVALIDDATA; // a clip starts with a keyframe
            first = false;
            avcodec_send_packet(dec.get(), pkt.get());
            drain();
        }
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return shown;
}

// Counts the log lines that say an encode thread opened x264, and that one writes the
// replay's encoder's packets instead.
std::atomic<int> g_x264Opens{0};
std::atomic<int> g_sharedWriters{0};
QtMessageHandler g_previousHandler = nullptr;
void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("EncodeThread: encoding with")))
        ++g_x264Opens;
    if (text.contains(QLatin1String("EncodeThread: writing the replay's encoder's packets")))
        ++g_sharedWriters;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QStringList clipsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
}

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TestReplayLive : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_export;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        // On a crowded machine the encoder's pace is a benchmark's figure, not this test's.
        EncodeWriter::setPerformanceRuleEnabled(false);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        AppSetting::setString("instantReplay", "true");
        AppSetting::setInt("instantReplaySeconds", 10);
    }

    void init()
    {
        for (const QString& f : clipsIn(m_export.path()))
            QFile::remove(m_export.filePath(f));
    }

    void theKeySavesTheSecondsBeforeThePress()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QVERIFY(w->replaySession()->isRunning());
        QVERIFY(!w->replayControls()->sign()->isHidden());
        QElapsedTimer live;
        live.start();
        // Ten seconds and a little more: the window asked for is whole.
        QTest::qWait(sanitized::kBuild ? 20000 : 11500);

        const PictureRef newest = w->newestPicture();
        QVERIFY(newest);
        const int shownAtPress = simcounter::read(newest->y(), newest->width, newest->width, newest->height);
        const int64_t pressNs = nowNs();
        QTest::keyClick(w.get(), Qt::Key_R);
        QVERIFY(QTest::qWaitFor([&] { return w->replaySession()->pendingSaves() == 0; }, sanitized::eventMs(30000)));
        const double pressToFileMs = double(nowNs() - pressNs) / 1e6;
        const QStringList clips = QDir(m_export.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        QCOMPARE(clips.size(), 1);
        const QString clip = m_export.filePath(clips[0]);
        // Under a sanitizer the encoder drops most pictures, so a group of twelve spans seconds.
        if (sanitized::kBuild)
            QVERIFY(w->replayControls()->notice()->text().startsWith(QStringLiteral("Saved the last ")));
        else
            QCOMPARE(w->replayControls()->notice()->text(), QStringLiteral("Saved the last 10 s"));

        const rt::Probe pr = rt::probe(clip, false);
        QCOMPARE(pr.result, 0);
        QCOMPARE(pr.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
        QCOMPARE(pr.width, 1920);
        int failure = 0;
        const std::vector<Shown> shown = countersOf(clip, &failure);
        QCOMPARE(failure, 0);
        QVERIFY(!shown.empty());
        const double length = shown.back().seconds - shown.front().seconds + 1.0 / 30;
        qInfo("clip of %zu pictures over %.2f s; counter %d..%d, %d shown at the press; press to file %.0f ms",
              shown.size(), length, shown.front().counter, shown.back().counter, shownAtPress, pressToFileMs);
        // The window asked for, from a keyframe at most a group of pictures (0.4 s) early.
        QVERIFY2(length >= 10.0 - 0.05, qPrintable(QString::number(length)));
        if (sanitized::kBuild)
            qInfo("under a sanitizer: timing not checked (the clip's start against its window)");
        else
            QVERIFY2(length <= 10.0 + 0.4 + 0.05, qPrintable(QString::number(length)));
        // Each picture stands at its own time: the counters step as the times do (a picture the
        // loaded machine dropped leaves a gap in both), and every counter is read.
        int dropped = 0;
        for (size_t i = 1; i < shown.size(); ++i) {
            QVERIFY2(shown[i].counter >= 0, qPrintable(QString("picture %1 shows no counter").arg(i)));
            const int steps = int(std::lround((shown[i].seconds - shown[i - 1].seconds) * 30));
            QCOMPARE((shown[i - 1].counter + steps) % 60, shown[i].counter);
            dropped += steps - 1;
        }
        if (!sanitized::kBuild)
            QVERIFY2(dropped <= int(shown.size()) / 20, qPrintable(QString::number(dropped)));
        // Its last picture is the one shown at the press, give or take three (0.1 s).
        QVERIFY(shownAtPress >= 0);
        const int after = (shown.back().counter - shownAtPress + 60) % 60;
        QVERIFY2(after <= 3 || after >= 57, qPrintable(QString("last %1, shown %2").arg(shown.back().counter).arg(shownAtPress)));

        // The ring goes with the picture, and a new one starts with the next picture.
        w->stopStream();
        QVERIFY(!w->replaySession()->isRunning());
        QVERIFY(w->replayControls()->sign()->isHidden());
        QVERIFY(wtest::waitThreadGone(*w));
        QVERIFY(wtest::waitLive(*w));
        QVERIFY(w->replaySession()->isRunning());
        QVERIFY(!w->replayControls()->sign()->isHidden());
        (void)live;
    }

    // A recording started while the ring runs is made by the ring's encoder (no second x264):
    // its file starts at a keyframe with the picture of its start and plays; the ring keeps
    // filling meanwhile, and its save during the recording holds the seconds before it too.
    void aRecordingSharesTheReplaysEncoder()
    {
        g_previousHandler = qInstallMessageHandler(countingHandler);
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QVERIFY(w->replaySession()->isRunning());
        QTest::qWait(3000);
        const int opensBefore = g_x264Opens.load();
        QCOMPARE(opensBefore, 1); // the ring's

        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(w->isRecording());
        QVERIFY(w->recordingSession()->sharesReplayEncoder());
        QTest::qWait(4000);
        QTest::keyClick(w.get(), Qt::Key_R);
        QVERIFY(QTest::qWaitFor([&] { return w->replaySession()->pendingSaves() == 0; }, sanitized::eventMs(30000)));
        const QStringList clip = clipsIn(m_export.path());
        QCOMPARE(clip.size(), 1);
        QTest::qWait(500);
        const PictureRef atStop = w->newestPicture();
        const int shownAtStop = simcounter::read(atStop->y(), atStop->width, atStop->width, atStop->height);
        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(QTest::qWaitFor([&] { return clipsIn(m_export.path()).size() == 2 && !w->recordingSession()->isFinishingFile(); },
                                sanitized::eventMs(30000)));
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(g_x264Opens.load(), opensBefore);
        QCOMPARE(g_sharedWriters.load(), 1);
        QVERIFY(w->replaySession()->isRunning()); // the ring goes on after the recording

        QString recording;
        for (const QString& f : clipsIn(m_export.path()))
            if (f != clip[0])
                recording = m_export.filePath(f);
        int failure = 0;
        const std::vector<Shown> shown = countersOf(recording, &failure);
        QCOMPARE(failure, 0); // opens, and starts with a keyframe
        QVERIFY(!shown.empty());
        QCOMPARE(shown.front().seconds, 0.0);
        const double length = shown.back().seconds + 1.0 / 30;
        const rt::Probe pr = rt::probe(recording, false);
        QCOMPARE(pr.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
        qInfo("recording of %zu pictures over %.2f s from the shared encoder", shown.size(), length);
        // It ends with the picture shown at the stop, give or take three: the shared encoder's
        // last pictures reach the file.
        // (Under a sanitizer the encoder runs seconds behind: timing not checked.)
        const int after = (shown.back().counter - shownAtStop + 60) % 60;
        if (!sanitized::kBuild)
            QVERIFY2(after <= 3 || after >= 57, qPrintable(QString("last %1, shown %2").arg(shown.back().counter).arg(shownAtStop)));
        if (!sanitized::kBuild)
            QVERIFY2(length > 4.0 && length < 8.0, qPrintable(QString::number(length)));
        for (size_t i = 1; i < shown.size(); ++i) {
            const int steps = int(std::lround((shown[i].seconds - shown[i - 1].seconds) * 30));
            QCOMPARE((shown[i - 1].counter + steps) % 60, shown[i].counter);
        }
        // The save during the recording held the seconds before it began too.
        std::vector<Shown> saved = countersOf(m_export.filePath(clip[0]), &failure);
        QCOMPARE(failure, 0);
        if (!sanitized::kBuild)
            QVERIFY2(saved.back().seconds > 6.0, qPrintable(QString::number(saved.back().seconds)));
    }

    // "Start recordings N s early": the recording begins with the ring's seconds, from their
    // keyframe, and goes on without a seam.
    void anEarlyRecordingBeginsWithTheRing()
    {
        auto w = wtest::openWindow();
        w->replayControls()->earlyStartSwitch()->setChecked(true);
        QCOMPARE(settingString("instantReplayEarlyStart"), QStringLiteral("true"));
        QVERIFY(wtest::waitLive(*w));
        QTest::qWait(4000);
        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(w->recordingSession()->sharesReplayEncoder());
        QTest::qWait(2000);
        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(QTest::qWaitFor([&] { return clipsIn(m_export.path()).size() == 1 && !w->recordingSession()->isFinishingFile(); },
                                sanitized::eventMs(30000)));
        w->replayControls()->earlyStartSwitch()->setChecked(false);
        int failure = 0;
        const std::vector<Shown> shown = countersOf(m_export.filePath(clipsIn(m_export.path())[0]), &failure);
        QCOMPARE(failure, 0);
        QVERIFY(!shown.empty());
        const double length = shown.back().seconds + 1.0 / 30;
        qInfo("early recording of %zu pictures over %.2f s", shown.size(), length);
        if (!sanitized::kBuild) // the ring's four seconds and the two recorded
            QVERIFY2(length > 5.0, qPrintable(QString::number(length)));
        for (size_t i = 1; i < shown.size(); ++i) {
            const int steps = int(std::lround((shown[i].seconds - shown[i - 1].seconds) * 30));
            QCOMPARE((shown[i - 1].counter + steps) % 60, shown[i].counter);
        }
        const rt::Decoded sound = rt::decodeAudio(m_export.filePath(clipsIn(m_export.path())[0]));
        QCOMPARE(sound.result, 0);
        QVERIFY2(sanitized::kBuild || double(sound.mono.size()) / sound.sampleRate > length - 0.2,
                 qPrintable(QString::number(double(sound.mono.size()) / sound.sampleRate)));
    }
};

QTEST_MAIN(TestReplayLive)
#include "tst_replaylive.moc"
