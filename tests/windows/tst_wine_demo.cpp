// zevrin-demo.exe under Wine ($ZEVRIN_WINE_DEMO, in the Wine prefix $WINEPREFIX), on the test
// environment's X server: it shows a live picture (saved as a screenshot), records a few seconds
// with V and saves a snapshot with P into the Windows user's Documents folder inside the
// prefix, both readable with this machine's FFmpeg and Qt, and ends when its window is closed.
// Run by scripts/windows/test-windows.sh; startsAndCloses alone checks an installed copy.
#include "e2e/DemoProcess.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

// A bounded wait of its own: Wine's first start of a program in a prefix is slow.
constexpr int kWineStartMs = 120000;

QStringList filesUnder(const QString& root, const QString& pattern)
{
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

} // namespace

class TestWineDemo : public QObject {
    Q_OBJECT
private:
    QString m_demoPath;
    QString m_drive; // the prefix's drive_c
    std::string m_display;
    e2e::ChildProcess m_demo;

    xclient::WindowInfo startLiveDemo(const QString& shotName)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the Windows platform plugin
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        env.remove(QStringLiteral("WINEPATH"));        // the bundle's own DLLs only
        m_demo.setProcessEnvironment(env);
        m_demo.setWorkingDirectory(QFileInfo(m_demoPath).absolutePath());
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_demo.start(QStringLiteral("wine"), {m_demoPath});
        if (!m_demo.waitForStarted(30000))
            return {};
        const e2e::LiveWindow live = e2e::waitForLivePicture(m_display, m_demo, kWineStartMs);
        if (!live.live) {
            qWarning("%s", qPrintable(live.failure));
            return {};
        }
        const QString dir = qEnvironmentVariable("ZEVRIN_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        live.lastPicture.save(dir + QLatin1Char('/') + shotName, "PNG");
        qInfo("screenshot: %s", qPrintable(dir + QLatin1Char('/') + shotName));
        return live.window;
    }

    void closeDemo(const xclient::WindowInfo& win)
    {
        QVERIFY2(xclient::requestClose(m_display, win.id), "the window takes no WM_DELETE_WINDOW");
        QVERIFY2(m_demo.waitForFinished(60000), "the demo did not end after its window was closed");
        QCOMPARE(m_demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_demo.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        m_demoPath = qEnvironmentVariable("ZEVRIN_WINE_DEMO");
        QVERIFY2(QFileInfo::exists(m_demoPath), qPrintable("no demo at \"" + m_demoPath + "\" ($ZEVRIN_WINE_DEMO)"));
        m_drive = qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/drive_c");
        QVERIFY2(QFileInfo(m_drive).isDir(), "no Wine prefix ($WINEPREFIX)");
        m_display = qgetenv("DISPLAY").toStdString();
        QVERIFY2(!m_display.empty(), "no DISPLAY: run under scripts/with-test-env.sh");
    }

    void cleanup()
    {
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.kill();
            m_demo.waitForFinished(10000);
        }
    }

    void liveRecordSnapClose()
    {
        // The Windows user's Documents folder (not the recording's temporary files under AppData).
        QString users;
        for (const QString& user : QDir(m_drive + QStringLiteral("/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (user != QLatin1String("Public"))
                users = m_drive + QStringLiteral("/users/") + user + QStringLiteral("/Documents");
        QVERIFY2(QFileInfo(users).isDir(), "no Documents folder of the Wine user");
        const QStringList videosBefore = filesUnder(users, QStringLiteral("*.mp4"));
        const QStringList shotsBefore = filesUnder(users, QStringLiteral("*.jpg"));

        const xclient::WindowInfo win = startLiveDemo(QStringLiteral("wine-demo-live.png"));
        QVERIFY2(win.id != 0, "the demo's window shows no live picture under Wine");

        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        QTest::qWait(4000);
        QVERIFY(xclient::typeKey(m_display, win.id, "v"));
        QStringList videos;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         videos = filesUnder(users, QStringLiteral("*.mp4"));
                         return videos.size() > videosBefore.size();
                     },
                     60000),
                 "no recording in the Windows user's folders");
        const QString video = videos.last();
        // Listed while its mux may still be writing: read until it is whole.
        e2e::Recording r;
        (void)QTest::qWaitFor(
            [&] {
                r = e2e::readRecording(video);
                return r.decodeErrors == 0 && r.durationS > 1.0 && !r.sound.empty();
            },
            60000);
        QCOMPARE(r.decodeErrors, 0);
        QCOMPARE(r.videoCodec, AV_CODEC_ID_H264);
        QCOMPARE(r.audioCodec, AV_CODEC_ID_AAC);
        QVERIFY2(r.durationS > 1.0, qPrintable(QString::number(r.durationS)));
        QVERIFY2(!r.sound.empty(), "the recording holds no sound");

        QVERIFY(xclient::typeKey(m_display, win.id, "p"));
        QStringList shots;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shots = filesUnder(users, QStringLiteral("*.jpg"));
                         return shots.size() > shotsBefore.size();
                     },
                     30000),
                 "no snapshot in the Windows user's folders");
        QImage shot;
        (void)QTest::qWaitFor([&] { return shot.load(shots.last()) && shot.width() >= 640; }, 10000);
        QVERIFY2(shot.width() >= 640 && shot.height() >= 360, qPrintable(shots.last()));
        qInfo("recording: %s (%.1f s), snapshot: %s (%dx%d)", qPrintable(video), r.durationS,
              qPrintable(shots.last()), shot.width(), shot.height());

        closeDemo(win);
    }

    void startsAndCloses()
    {
        const xclient::WindowInfo win = startLiveDemo(QStringLiteral("wine-installed-live.png"));
        QVERIFY2(win.id != 0, "the program's window shows no live picture under Wine");
        closeDemo(win);
    }
};

QTEST_GUILESS_MAIN(TestWineDemo)
#include "tst_wine_demo.moc"
