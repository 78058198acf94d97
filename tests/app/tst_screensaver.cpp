// The screen saver held off through a real session bus, against stand-in services that record
// the calls: held while wanted, let go at once, the portal when the screen saver service is
// missing, and nothing but one log line without a bus or a service. Last, the window itself:
// held while the simulated dongle's picture is live, released when it stops.
#include "FakeDesktopBus.h"
#include "SanitizedBuild.h"
#include "app/ScreenSaverInhibitor.h"
#include "window/tst_mainwindow_fixture.h"

#include <QSignalSpy>
#include <memory>

namespace {
QStringList g_log;
QtMessageHandler g_previous = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (QLatin1String(context.category) == QLatin1String("zevrin.app.screensaver"))
        g_log << msg;
    g_previous(type, context, msg);
}
using Method = ScreenSaverInhibitor::Method;
} // namespace

class TestScreenSaver : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<fakebus::SessionBus> m_bus;
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        m_bus.reset(new fakebus::SessionBus);
        if (m_bus->address().isEmpty())
            QSKIP("dbus-daemon could not start a session bus");
        m_bus->useAsSessionBus(); // for the window's own code
        QLoggingCategory::setFilterRules(QStringLiteral("zevrin.app.screensaver.debug=true"));
        g_previous = qInstallMessageHandler(keepLog);
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
    }

    void init() { g_log.clear(); }

    void heldWhileWantedAndReleasedAtOnce()
    {
        fakebus::ScreenSaver saver(m_bus->address());
        ScreenSaverInhibitor inhibitor(nullptr, m_bus->address());
        inhibitor.setInhibited(true);
        inhibitor.setInhibited(true); // the window asks with every picture: one request
        QTRY_COMPARE_WITH_TIMEOUT(inhibitor.method(), Method::ScreenSaver, sanitized::eventMs(5000));
        QCOMPARE(saver.calls.size(), 1);
        QVERIFY2(saver.calls.at(0).startsWith(QStringLiteral("Inhibit Zevrin ")), qPrintable(saver.calls.join('|')));
        inhibitor.setInhibited(false);
        QCOMPARE(inhibitor.method(), Method::None);
        QTRY_COMPARE_WITH_TIMEOUT(saver.calls.value(1), QStringLiteral("UnInhibit 1"), sanitized::eventMs(5000));
        QVERIFY(saver.held.isEmpty());
        // Wanted again: a new hold.
        inhibitor.setInhibited(true);
        QTRY_COMPARE_WITH_TIMEOUT(saver.held.size(), 1, sanitized::eventMs(5000));
    }

    // The picture stopped before the desktop answered: the hold it then grants is let go.
    void stoppedBeforeTheAnswer()
    {
        fakebus::ScreenSaver saver(m_bus->address());
        saver.answerDelayMs = 300;
        ScreenSaverInhibitor inhibitor(nullptr, m_bus->address());
        inhibitor.setInhibited(true);
        inhibitor.setInhibited(false);
        QTRY_COMPARE_WITH_TIMEOUT(saver.calls.size(), 2, sanitized::eventMs(5000));
        QCOMPARE(saver.calls.at(1), QStringLiteral("UnInhibit 1"));
        QCOMPARE(inhibitor.method(), Method::None);
        QVERIFY(saver.held.isEmpty());
    }

    void portalWhenNoScreenSaverService()
    {
        fakebus::Portal portal(m_bus->address());
        ScreenSaverInhibitor inhibitor(nullptr, m_bus->address());
        inhibitor.setInhibited(true);
        QTRY_COMPARE_WITH_TIMEOUT(inhibitor.method(), Method::Portal, sanitized::eventMs(5000));
        QCOMPARE(portal.calls.size(), 1);
        QVERIFY2(portal.calls.at(0).startsWith(QStringLiteral("Inhibit 8 ")), qPrintable(portal.calls.at(0))); // idle
        const QString path = portal.calls.at(0).section(QStringLiteral(" -> "), 1);
        inhibitor.setInhibited(false);
        QTRY_COMPARE_WITH_TIMEOUT(portal.calls.value(1), QStringLiteral("Close ") + path, sanitized::eventMs(5000));
    }

    // Without a service, or without a bus at all: nothing held, one line in the log however
    // often the picture starts and stops.
    void unavailableIsToldOnce_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("bus without a service") << true;
        QTest::newRow("no bus") << false;
    }
    void unavailableIsToldOnce()
    {
        QFETCH(bool, bus);
        QTemporaryDir nowhere;
        ScreenSaverInhibitor inhibitor(nullptr, bus ? m_bus->address() : "unix:path=" + nowhere.path() + "/no-bus");
        for (int i = 0; i < 3; ++i) {
            inhibitor.setInhibited(true);
            QTest::qWait(150);
            inhibitor.setInhibited(false);
        }
        QTest::qWait(100);
        QCOMPARE(inhibitor.method(), Method::None);
        QCOMPARE(g_log.filter(QStringLiteral("not held off")).size(), 1);
    }

    // The window: held while the picture is live, released as soon as the stream stops.
    void windowHoldsItWhileLive()
    {
        fakebus::ScreenSaver saver(m_bus->address());
        auto w = wtest::openWindow();
        QVERIFY(saver.held.isEmpty());
        QVERIFY(wtest::waitLive(*w));
        QTRY_COMPARE_WITH_TIMEOUT(w->screenSaver()->method(), Method::ScreenSaver, sanitized::eventMs(5000));
        QCOMPARE(saver.held.size(), 1);
        w->stopStream();
        QCOMPARE(w->screenSaver()->method(), Method::None);
        QTRY_VERIFY_WITH_TIMEOUT(saver.held.isEmpty(), sanitized::eventMs(5000));
        // The dongle pulled out: the next check finds nothing and the hold stays released.
        sim::setPlugged(false);
        w->checkDeviceAndTryConnect();
        QTest::qWait(200);
        QVERIFY(saver.held.isEmpty());
        sim::setPlugged(true);
        w->close();
    }
};

QTEST_MAIN(TestScreenSaver)
#include "tst_screensaver.moc"
