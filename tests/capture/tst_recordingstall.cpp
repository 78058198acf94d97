// A recording through a stall of the simulated dongle's picture: a stall of 1 s or 4 s (all of
// the device quiet, or only its picture) leaves one file whose time line runs on over the gap,
// with pictures and sound after it, in sync again; one of 12 s, or an unplug during a stall,
// ends the capture, the file is finished up to the stall, and the user is told once. Also the
// stall's own signals.
#include "CaptureTestSupport.h"
#include "e2e/E2eSupport.h"

#include "capture/sim/SimulatedDongle.h"
#include "recording/EncodeThread.h"
#include "recording/RecordingRecovery.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingTestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {
// Seconds of each stream in the file, and the longest step between two pictures.
struct Span {
    double videoEndS = 0;
    double audioEndS = 0;
    double longestPictureStepS = 0;
    int pictures = 0;
};

Span spanOf(const rt::Probe& pr)
{
    Span span;
    for (size_t st = 0; st < pr.types.size(); ++st) {
        std::vector<rt::PacketInfo> packets = rt::packetsOf(pr, int(st));
        std::sort(packets.begin(), packets.end(), [](const rt::PacketInfo& a, const rt::PacketInfo& b) { return a.pts < b.pts; });
        const double tb = av_q2d(pr.timeBases[st]);
        if (packets.empty())
            continue;
        const double endS = double(packets.back().pts + packets.back().duration) * tb;
        if (pr.types[st] == AVMEDIA_TYPE_VIDEO) {
            span.videoEndS = endS;
            span.pictures = int(packets.size());
            for (size_t i = 1; i < packets.size(); ++i)
                span.longestPictureStepS = std::max(span.longestPictureStepS, double(packets[i].pts - packets[i - 1].pts) * tb);
        } else {
            span.audioEndS = endS;
        }
    }
    return span;
}
} // namespace

class TestRecordingStall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        QCoreApplication::setApplicationName(QStringLiteral("zevrin-recordingstall"));
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        sim::install();
    }
    void cleanup()
    {
        sim::setPlugged(true);
        sim::setStalled(false);
        sim::setPictureStalled(false);
    }
    void recordingThroughAStall_data();
    void recordingThroughAStall();

private:
    QTemporaryDir m_data;
};

void TestRecordingStall::recordingThroughAStall_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("soundGoesOn");
    QTest::addColumn<int>("unplugAtMs"); // into the stall, or -1
    QTest::newRow("1 s, the device quiet") << 1000 << false << -1;
    QTest::newRow("4 s, the device quiet") << 4000 << false << -1;
    QTest::newRow("4 s, the sound goes on") << 4000 << true << -1;
    QTest::newRow("12 s: past the limit") << 12000 << false << -1;
    QTest::newRow("unplugged during a stall") << 4000 << false << 1500;
}

void TestRecordingStall::recordingThroughAStall()
{
    QFETCH(int, stallMs);
    QFETCH(bool, soundGoesOn);
    QFETCH(int, unplugAtMs);
    const bool pastLimit = stallMs > RecordingSession::kStallLimitMs;
    const bool ends = pastLimit || unplugAtMs >= 0;
    removeRecordingLeftovers();
    const QString path = m_data.path() + QStringLiteral("/Stall %1 %2.mp4").arg(stallMs).arg(soundGoesOn);

    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 640, 480, 30, false);
    CaptureCollector live(&thread);
    QSignalSpy stalls(&thread, &AudioVideoThread::pictureStalled);
    thread.start();
    QVERIFY(waitUntil([&] { return live.pictures.size() >= 30; }, kSlowBuild ? 30000 : 5000));

    RecordingSession session;
    QSignalSpy lost(&session, &RecordingSession::captureLost);
    QVERIFY(session.start(&thread, 640, 480, 30, path));
    QTest::qWait(2000);
    (soundGoesOn ? sim::setPictureStalled : sim::setStalled)(true);
    QElapsedTimer stall;
    stall.start();
    bool ended = false;
    while (stall.elapsed() < stallMs) {
        QTest::qWait(50);
        if (unplugAtMs >= 0 && stall.elapsed() >= unplugAtMs)
            sim::setPlugged(false);
        ended = ended || thread.isFinished();
    }
    (soundGoesOn ? sim::setPictureStalled : sim::setStalled)(false);
    if (!ends) {
        // The pictures come again, and the recording goes on with them.
        const int before = live.pictures.size();
        QVERIFY(waitUntil([&] { return live.pictures.size() >= before + 30; }, kSlowBuild ? 30000 : 5000));
        QTest::qWait(1000);
        QVERIFY(!thread.isFinished());
        session.stop(RecordingSession::StopReason::User);
    } else {
        QVERIFY(ended || thread.wait(sanitized::eventMs(3000)));
        QVERIFY(waitUntil([&] { return lost.size() > 0; }, 3000));
        // As the window does: the recording ends where it is.
        session.stop(RecordingSession::StopReason::PictureLost);
    }
    EncodeThread* encoder = session.encoder();
    QVERIFY(encoder);
    QVERIFY(waitUntil([&] { return encoder->isFinished(); }, 30000));
    session.endOnScreen();
    QTest::qWait(100);
    thread.requestQuit();
    QVERIFY(thread.wait(sanitized::eventMs(5000)));
    QCoreApplication::sendPostedEvents();

    // The stall is told: it began, and (unless it lasted too long) ended about as long after.
    if (stallMs >= 2 * AudioVideoThread::kStallShownMs) {
        QVERIFY(stalls.size() >= 1);
        QCOMPARE(stalls.at(0).at(0).toBool(), true);
    }
    if (!ends && stalls.size() >= 2) {
        QCOMPARE(stalls.at(1).at(0).toBool(), false);
        const int toldMs = stalls.at(1).at(1).toInt();
        QVERIFY2(toldMs >= stallMs - 300, qPrintable(QString::number(toldMs)));
    }
    QCOMPARE(lost.size(), ends ? 1 : 0);
    if (ends) {
        QCOMPARE(thread.failure().stage, CaptureStage::Read);
        QCOMPARE(thread.failure().code == AVERROR(ETIMEDOUT), pastLimit);
        QCOMPARE(lost.at(0).at(0).toString().contains(QStringLiteral("unplugged")), !pastLimit);
        // The 2 s before the stall, as the running time counts them.
        const QString told = lost.at(0).at(0).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("00:0[2-4]$")).match(told).hasMatch(), qPrintable(told));
    } else {
        QCOMPARE(thread.failure().stage, CaptureStage::None);
    }

    // One file, both streams, every packet decodes.
    QCOMPARE(encoder->muxResult(), 0);
    const rt::Probe pr = rt::probe(path);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.decodeErrors, 0);
    const Span span = spanOf(pr);
    const QString figures = QStringLiteral("video %1 s (%2 pictures, longest step %3 s), audio %4 s")
                                .arg(span.videoEndS).arg(span.pictures).arg(span.longestPictureStepS).arg(span.audioEndS);
    qInfo("%s", qPrintable(figures));
    const double stallS = stallMs / 1000.0;
    if (ends) {
        // Up to the stall: about the 2 s recorded before it, nothing of the gap's end.
        QVERIFY2(span.videoEndS > 1.0 && span.videoEndS < 4.0, qPrintable(figures));
        return;
    }
    // The time line runs on over the gap: the pictures after it come after it in the file,
    // the gap is one long step, and the sound lasts as long as the pictures.
    QVERIFY2(span.videoEndS >= 2.0 + stallS + 0.5, qPrintable(figures));
    if (stallMs >= 2000)
        QVERIFY2(span.longestPictureStepS >= stallS - 0.5, qPrintable(figures));
    QVERIFY2(std::abs(span.audioEndS - span.videoEndS) < 0.5, qPrintable(figures));

    // In sync after the gap: each flash picture there comes with its beep.
    const e2e::Recording r = e2e::readRecording(path);
    const std::vector<double> beeps = e2e::beepStarts(r, 0.02);
    std::vector<double> after;
    QString listed;
    for (double f : e2e::flashTimes(r)) {
        if (f <= 2.0 + stallS + 0.2 || f > r.soundStartS + r.soundSeconds() - 0.3)
            continue;
        double best = 1e9;
        for (double b : beeps)
            if (std::abs(b - f) < std::abs(best))
                best = b - f;
        after.push_back(best);
        listed += QStringLiteral("%1 s: %2 ms; ").arg(f, 0, 'f', 2).arg(best * 1000, 0, 'f', 0);
    }
    qInfo("after the gap, beep minus flash: %s", qPrintable(listed));
    QVERIFY2(!after.empty(), "no flash picture after the gap");
    for (double offset : after)
        QVERIFY2(std::abs(offset) < 0.1, qPrintable(listed));
    TIMING_VERIFY2(std::abs(e2e::median(after)) <= 0.02, qPrintable(listed));
}

QTEST_GUILESS_MAIN(TestRecordingStall)
#include "tst_recordingstall.moc"
