// A finished recording told through the desktop's notification server on a real session bus
// (a stand-in that records what it is asked to show), its "Open folder" action, a server that
// never answers, no bus at all; and in the window: the notification or, without a server, a
// bar; the "Open folder" buttons; the gallery's scanning sign.
#include "FakeDesktopBus.h"
#include "SanitizedBuild.h"
#include "app/DesktopNotifier.h"
#include "gallery/SrcMediaManager.h"
#include "mainwindow/DesktopFeedback.h"
#include "mainwindow/NoticeBar.h"
#include "recording/RecordingSession.h"
#include "window/tst_mainwindow_fixture.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <memory>

namespace {
// Takes the URLs QDesktopServices is asked to open, in place of a file manager.
class FileManager : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    FileManager() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileManager() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

class TestNotify : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<fakebus::SessionBus> m_bus;
    QTemporaryDir m_config;
    QTemporaryDir m_exports;

private slots:
    void initTestCase()
    {
        m_bus.reset(new fakebus::SessionBus);
        if (m_bus->address().isEmpty())
            QSKIP("dbus-daemon could not start a session bus");
        m_bus->useAsSessionBus();
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_exports.path().toUtf8().constData());
    }

    void savedIsShownWithOpenFolder()
    {
        fakebus::Notifications server(m_bus->address());
        FileManager files;
        DesktopNotifier notifier(nullptr, m_bus->address());
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        QSignalSpy opened(&notifier, &DesktopNotifier::folderOpened);
        const QString path = m_exports.path() + QStringLiteral("/20270103-12000001.mp4");
        notifier.recordingSaved(path);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, sanitized::eventMs(5000));
        QCOMPARE(server.shown.size(), 1);
        const fakebus::Notifications::Shown& n = server.shown.first();
        QCOMPARE(n.app, QStringLiteral("Zevrin"));
        QVERIFY(n.body.contains(QStringLiteral("20270103-12000001.mp4")));
        QVERIFY(n.body.contains(QDir::toNativeSeparators(m_exports.path())));
        QVERIFY(n.actions.contains(QStringLiteral("open-folder")));
        QCOMPARE(n.actions.size() % 2, 0); // key, label pairs
        QCOMPARE(n.hints.value("desktop-entry").toString(), QStringLiteral("app.zevrin.Zevrin"));

        server.invoke(n.id + 100, QStringLiteral("open-folder")); // another program's
        server.invoke(n.id, QStringLiteral("open-folder"));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, sanitized::eventMs(5000));
        QCOMPARE(files.opened, QList<QUrl>{QUrl::fromLocalFile(m_exports.path())});
    }

    // A server that takes the request and never answers: the event loop keeps running, and
    // after the bound the window is told that nothing was shown.
    void silentServerIsBounded()
    {
        fakebus::Notifications server(m_bus->address());
        server.silent = true;
        DesktopNotifier notifier(nullptr, m_bus->address());
        QSignalSpy notShown(&notifier, &DesktopNotifier::notShown);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(50);
        QElapsedTimer t;
        t.start();
        notifier.recordingSaved(m_exports.path() + QStringLiteral("/a.mp4"));
        QVERIFY(t.elapsed() < 1000); // the call itself waits for nothing
        QTRY_COMPARE_WITH_TIMEOUT(notShown.size(), 1, DesktopNotifier::kAnswerTimeoutMs + sanitized::eventMs(5000));
        QCOMPARE(server.shown.size(), 1);
        QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    }

    void noBusIsNotShown()
    {
        QTemporaryDir nowhere;
        DesktopNotifier notifier(nullptr, "unix:path=" + nowhere.path() + "/no-bus");
        QSignalSpy notShown(&notifier, &DesktopNotifier::notShown);
        notifier.recordingSaved(m_exports.path() + QStringLiteral("/a.mp4"));
        QCOMPARE(notShown.size(), 1);
    }

    // The window: a finished file is notified; without a server a bar says it, whose button
    // opens the folder; the two "Open folder" buttons open the export folder.
    void windowTellsTheFinishedFile()
    {
        FileManager files;
        auto w = wtest::openWindow();
        auto* feedback = w->findChild<DesktopFeedback*>();
        QVERIFY(feedback);
        const QString path = m_exports.path() + QStringLiteral("/20270103-12000002.mp4");
        {
            fakebus::Notifications server(m_bus->address());
            emit w->recordingSession()->saved(path);
            QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1, sanitized::eventMs(5000));
            QTest::qWait(100);
            QVERIFY(w->findChildren<NoticeBar*>(QStringLiteral("savedBar")).isEmpty());
        }
        // The server gone (no notification daemon on this desktop): a bar in the window.
        emit w->recordingSession()->saved(path);
        QTRY_COMPARE_WITH_TIMEOUT(w->findChildren<NoticeBar*>(QStringLiteral("savedBar")).size(), 1,
                                  sanitized::eventMs(DesktopNotifier::kAnswerTimeoutMs + 5000));
        NoticeBar* bar = w->findChild<NoticeBar*>(QStringLiteral("savedBar"));
        QVERIFY(bar->isVisible());
        QVERIFY(bar->text().contains(QStringLiteral("20270103-12000002.mp4")));
        QTest::mouseClick(bar->primaryButton(), Qt::LeftButton);
        QCOMPARE(files.opened.size(), 1);
        QCOMPARE(files.opened.last(), QUrl::fromLocalFile(m_exports.path()));

        feedback->settingsOpenFolder()->click();
        feedback->galleryOpenFolder()->click();
        QCOMPARE(files.opened.size(), 3);
        QCOMPARE(files.opened.last(), QUrl::fromLocalFile(m_exports.path()));
        // Each sits in its row beside the folder's name.
        QCOMPARE(feedback->settingsOpenFolder()->parentWidget(), w->ui.btnFolder->parentWidget());
        QCOMPARE(feedback->galleryOpenFolder()->parentWidget(), w->ui.closegallery->parentWidget());
    }

    void galleryScanShowsItself()
    {
        auto w = wtest::openWindow();
        auto* feedback = w->findChild<DesktopFeedback*>();
        QLabel* sign = feedback->scanningSign();
        w->onOpengalleryClicked();
        QTRY_VERIFY_WITH_TIMEOUT(sign->isHidden(), sanitized::eventMs(5000));
        SrcMediaManager::instance()->startScan(m_exports.path());
        QVERIFY(!sign->isHidden()); // on the gallery page, beside the folder name
        QTRY_VERIFY_WITH_TIMEOUT(sign->isHidden(), sanitized::eventMs(5000));
    }
};

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"
