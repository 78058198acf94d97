// The window's capture session over a dongle whose device is still held by the previous
// connection's reader (busy) at first: that open is no failed connection, the next start goes
// live; any other open failure is reported. Also the speaker's volume, which a new thread
// starts with.
#include "CaptureTestSupport.h"

#include "capture/CaptureBackend.h"
#include "capture/CaptureSession.h"
#include "capture/sim/SimulatedDongle.h"

#include <QSignalSpy>
#include <QtTest>

extern "C" {
#include <libavutil/error.h>
}

namespace {
// The simulated dongle, whose next opens fail with the given code.
class RefusingBackend : public CaptureBackend {
public:
    explicit RefusingBackend(CaptureBackend* dongle) : m_dongle(dongle) {}
    QStringList listDeviceLines() override { return m_dongle->listDeviceLines(); }
    int open(const QString& video, const QString& audio, AVDictionary** options, const AVIOInterruptCB& interrupt,
             std::unique_ptr<CaptureInput>& input) override
    {
        if (refusals.fetchAndAddOrdered(-1) > 0)
            return code;
        return m_dongle->open(video, audio, options, interrupt, input);
    }
    QAtomicInt refusals = 0;
    int code = 0;

private:
    CaptureBackend* m_dongle;
};
} // namespace

class TestCaptureSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
        sim::install();
        m_backend = new RefusingBackend(CaptureBackend::instance());
        CaptureBackend::install(m_backend);
    }
    void refusedOpen_data();
    void refusedOpen();

private:
    RefusingBackend* m_backend = nullptr;
};

void TestCaptureSession::refusedOpen_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reported");
    QTest::newRow("busy: tried again without a failure") << AVERROR(EBUSY) << false;
    QTest::newRow("gone: a failed connection") << AVERROR(ENODEV) << true;
}

void TestCaptureSession::refusedOpen()
{
    QFETCH(int, code);
    QFETCH(bool, reported);
    CaptureSession session;
    session.detectDevices();
    QVERIFY(session.deviceFound());
    session.setPlaybackVolume(40);
    QSignalSpy failed(&session, &CaptureSession::failed);
    QSignalSpy ended(&session, &CaptureSession::ended);
    QSignalSpy pictures(&session, &CaptureSession::pictureReady);
    m_backend->code = code;
    m_backend->refusals = 1;

    QVERIFY(session.start());
    QVERIFY(waitUntil([&] { return ended.size() == 1; }, 5000));
    QCOMPARE(failed.size(), reported ? 1 : 0);
    if (reported) {
        const auto failure = failed.at(0).at(0).value<CaptureFailure>();
        QCOMPARE(failure.stage, CaptureStage::OpenInput);
        QCOMPARE(failure.code, code);
    }
    QVERIFY(!session.thread());

    // The next check's start goes live, at the volume set before.
    QVERIFY(session.start());
    QCOMPARE(session.thread()->captureRun().volume(), 40);
    QVERIFY(waitUntil([&] { return pictures.size() >= 5; }, kSlowBuild ? 30000 : 5000));
    QCOMPARE(failed.size(), reported ? 1 : 0);
    session.requestQuit();
    QVERIFY(waitUntil([&] { return ended.size() == 2; }, 5000));
}

QTEST_GUILESS_MAIN(TestCaptureSession)
#include "tst_capturesession.moc"
