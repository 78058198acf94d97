// Every button and slider of the window, walked from the top: each has an accessible name and
// a tooltip in the user's language; the shortcut keys are actions whose keys the tooltips
// show and which do what the keys do, also after a key was reassigned.
#include "app/AppIdentity.h"
#include "app/Version.h"
#include "mainwindow/ControlNames.h"
#include "window/tst_mainwindow_fixture.h"

#include <QAbstractButton>
#include <QSlider>
#include <QAction>
#include <QTranslator>

class TestControlNames : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_exports;
    QTranslator m_english;

private slots:
    void initTestCase()
    {
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_exports.path().toUtf8().constData());
        QVERIFY(m_english.load(QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm")));
        QCoreApplication::installTranslator(&m_english);
    }

    // The identity set once at the start: the window icon for every window, the version; the
    // application name stays the program's, which names its data folders.
    void applicationIdentity()
    {
        const QString name = QCoreApplication::applicationName();
        startup::setApplicationIdentity();
        QCOMPARE(QCoreApplication::applicationName(), name);
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(ZEVRIN_VERSION));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Zevrin"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("app.zevrin.Zevrin"));
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().pixmap(48, 48).isNull());
        auto w = wtest::openWindow();
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->windowTitle(), QStringLiteral("Zevrin"));
    }

    void everyControlIsNamed()
    {
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        QStringList unnamed;
        int controls = 0;
        auto check = [&](QWidget* c) {
            ++controls;
            if (c->accessibleName().trimmed().isEmpty() || c->toolTip().trimmed().isEmpty())
                unnamed << c->metaObject()->className() + QStringLiteral(" ") + c->objectName();
            // English, not the Chinese source texts.
            else if (c->accessibleName().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
                unnamed << c->objectName() + QStringLiteral(" untranslated: ") + c->accessibleName();
        };
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            check(b);
        for (QSlider* s : w->findChildren<QSlider*>()) // scroll bars are Qt's own
            check(s);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY2(controls >= 29, qPrintable(QString::number(controls)));
        QCOMPARE(w->ui.BritnessSlider->accessibleName(), QStringLiteral("Brightness"));
        QCOMPARE(w->ui.btnExit->accessibleName(), QStringLiteral("Exit"));
    }

    void shortcutKeysAreActionsShownInTooltips()
    {
        auto w = wtest::openWindow();
        auto* names = w->findChild<ControlNames*>();
        QVERIFY(names);
        QCOMPARE(names->action(0)->shortcut(), QKeySequence(Qt::Key_D));
        QCOMPARE(names->action(1)->shortcut(), QKeySequence(Qt::Key_V));
        QCOMPARE(names->action(2)->shortcut(), QKeySequence(Qt::Key_P));
        QCOMPARE(w->ui.btnRecord->toolTip(), QStringLiteral("Record (V)"));
        QCOMPARE(w->ui.btnCapture->toolTip(), QStringLiteral("Snapshot (P)"));
        QVERIFY2(w->ui.btnFHD60->toolTip().endsWith(QStringLiteral("(Next capture mode: D)")),
                 qPrintable(w->ui.btnFHD60->toolTip()));
        QVERIFY(w->actions().contains(names->action(1)));

        // The key through its action does what it did: V starts and stops a recording.
        QVERIFY(wtest::waitLive(*w));
        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(w->isRecording());
        QTest::keyClick(w.get(), Qt::Key_V);
        QVERIFY(w->isRecordStopping() || !w->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isRecording() && !w->isRecordStopping(), sanitized::eventMs(20000));

        // Reassigned in the settings panel: the row waiting takes the key (the action does not
        // run), and the tooltip and the action follow.
        w->onkeyrecordeClicked();
        QTest::keyClick(w.get(), Qt::Key_K);
        QCOMPARE(w->hotkeyRecord(), int(Qt::Key_K));
        QCOMPARE(names->action(1)->shortcut(), QKeySequence(Qt::Key_K));
        QCOMPARE(w->ui.btnRecord->toolTip(), QStringLiteral("Record (K)"));
        QVERIFY(!w->isRecording());
        QTest::keyClick(w.get(), Qt::Key_V); // no longer a key of anything
        QVERIFY(!w->isRecording());
        // A row waiting for a key takes D too, though D is the mode action's key.
        w->onkeyrecordeClicked();
        const int mode = w->captureModeIndex();
        QTest::keyClick(w.get(), Qt::Key_D);
        QCOMPARE(w->hotkeyRecord(), int(Qt::Key_K)); // refused: D is the mode's key
        QCOMPARE(w->captureModeIndex(), mode);
        w->onkeyrecordeClicked();
        QTest::keyClick(w.get(), Qt::Key_V);
        QCOMPARE(w->hotkeyRecord(), int(Qt::Key_V));
        QCOMPARE(w->ui.btnRecord->toolTip(), QStringLiteral("Record (V)"));
    }
};

QTEST_MAIN(TestControlNames)
#include "tst_controlnames.moc"
