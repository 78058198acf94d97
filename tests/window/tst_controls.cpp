// The settings panel, the user-defined hotkeys and their INI file, the export folder dialog,
// the sound and microphone switches and the exit button, in the real window (no picture needed).
#include "display/LiveView.h"
#include "tst_mainwindow_fixture.h"

#include "capture/CaptureSession.h"

#include "recording/EncodeThread.h"
#include "recording/MicRecorder.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {

// Styles are compared as whole strings, so every space and line break here has to match what the
// window sets on its key buttons.
const QString kNormalKey = QStringLiteral("background:rgb(255, 255, 255);text-align: left;");
// A row that waits for a key is recognised in these tests only by this style. The window's waiting
// state is not queried directly.
const QString kWaitingKey = QStringLiteral(
    "background:rgb(255, 255, 255);\ntext-align: left;\nborder-color: rgb(85, 170, 255);\n"
    "border-width : 2px;\n border-style: solid;");
// Indexed by the same row number as rowButton, rowBadge and rowCode: 0 is the mode key, 1 record,
// 2 snapshot. Reordering one of the four without the others would pair a button with another row's
// stored code.
const char* const kKeys[3] = {"key_changeResolution", "key_recorde", "key_capture"};

// The row is used as a bare array index, so it must be 0, 1 or 2.
QPushButton* rowButton(MainWindow& w, int row)
{
    QPushButton* b[3] = {w.ui.btn_key_changeResolution, w.ui.btn_key_recorde, w.ui.btn_key_capture};
    return b[row];
}

QLabel* rowBadge(MainWindow& w, int row)
{
    QLabel* l[3] = {w.ui.label_changeResolution, w.ui.label_recorde, w.ui.label_capture};
    return l[row];
}

// Reads the code in force in the window, not the text on show, so a test can check that the two
// agree. Any row other than 0 or 1 falls through to the snapshot key.
int rowCode(MainWindow& w, int row)
{
    return row == 0 ? w.hotkeyChangeResolution() : row == 1 ? w.hotkeyRecord() : w.hotkeyCapture();
}

// Answers the next modal folder dialog: accepts it on `folder`, or cancels it when empty.
struct DialogAnswer {
    QString title;
    QString startFolder;
    // Stays false if no folder dialog was met, which tells a dialog that never opened from one
    // with an empty title.
    bool seen = false;
};

// Call this before the code that opens the dialog, because that call blocks until the dialog
// closes. The timer keeps firing in the dialog's own event loop and answers from there. The lambda
// copies the pointer, so the answer object must still exist when the dialog appears.
void answerFolderDialog(DialogAnswer* answer, const QString& folder)
{
    auto* poll = new QTimer();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        // The cast gives null both when no modal widget is up yet and when the modal one is not a
        // file dialog. In either case the next tick, 20 ms later, tries again.
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll->stop();
        // The timer is still emitting the signal that runs this lambda, so it is deleted later
        // from the event loop instead of at once.
        poll->deleteLater();
        answer->seen = true;
        answer->title = dlg->windowTitle();
        // Read before setDirectory below replaces it, so this is the folder the dialog opened on.
        answer->startFolder = QDir(dlg->directory()).absolutePath();
        if (folder.isEmpty()) {
            dlg->reject();
        } else {
            dlg->setDirectory(folder);
            static_cast<QDialog*>(dlg)->accept(); // QFileDialog::accept, through the public base
        }
    });
    poll->start();
}

} // namespace

// Qt Test runs initTestCase once, and init before every test and every data row. Each test then
// opens its own window, so what can carry over is the stored settings, and init clears the ones
// used here.
class TestControls : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_folders;

    // Returns an invalid QVariant when the key is not in the file, which differs from a stored 0.
    // Call it after the window is destroyed, since that is when the codes are written.
    QVariant storedHotkey(const char* key)
    {
        QSettings file(wtest::hotkeyFile(m_config), QSettings::IniFormat);
        return file.value(QLatin1String(key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_folders.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        sim::setPlugged(false); // nothing here needs a picture
    }

    // Without this, a code assigned in one data row would be the starting code of the next, and
    // expectations such as 68, 86 and 80 for the defaults D, V and P would fail.
    void init()
    {
        QFile::remove(wtest::hotkeyFile(m_config));
        AppSetting::removeKey("exportDir");
    }

    void defaultsShownOnPanelAndBadges()
    {
        auto w = wtest::openWindow();
        const QString chars[3] = {QStringLiteral("D"), QStringLiteral("V"), QStringLiteral("P")};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(rowButton(*w, row)->text(), chars[row]);
            QCOMPARE(rowBadge(*w, row)->text(), chars[row]);
        }
        // The about line names the live view in use.
        QCOMPARE(w->ui.labelVersion->text(), QStringLiteral("Ver 1.1.14 \u00b7 ") + w->videoView()->viewName());
        QCOMPARE(w->windowTitle(), QStringLiteral("Zevrin"));
        QCOMPARE(w->ui.btnFHD30->styleSheet(),
                 QStringLiteral("background-color: transparent;border-image: url(:/images/status3_FHD30_on.png);"));
        // isHidden looks at the widget's own state and not at its parents, so these checks hold
        // even while the page around the buttons is not on show.
        QVERIFY(w->ui.settingWidget->isHidden());
        QVERIFY(w->ui.btnMute->isHidden());
        QVERIFY(!w->ui.btnVoice->isHidden());
        QVERIFY(w->ui.btnMicMute->isHidden());
        QVERIFY(!w->ui.btnMicVoice->isHidden());
        QVERIFY(w->ui.btnHintRecord->isHidden());
    }

    // Qt key values equal the character codes here, and 48 to 90 is the accepted range; 47 and 91
    // probe just outside it. A key owned by another row is refused and ends the wait, while a key
    // out of range leaves the row waiting. In both cases the old code stays.
    void assignHotkey_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected"); // the row's code afterwards
        QTest::addColumn<bool>("stillWaiting");

        QTest::newRow("mode takes K") << 0 << int(Qt::Key_K) << 75 << false;
        QTest::newRow("record takes 5") << 1 << int(Qt::Key_5) << 53 << false;
        QTest::newRow("snapshot takes ; (punctuation 58-64)") << 2 << int(Qt::Key_Semicolon) << 59 << false;
        QTest::newRow("lowest code 0") << 2 << int(Qt::Key_0) << 48 << false;
        QTest::newRow("highest code Z") << 0 << int(Qt::Key_Z) << 90 << false;
        QTest::newRow("record refuses P of snapshot") << 1 << int(Qt::Key_P) << 86 << false;
        QTest::newRow("mode refuses V of record") << 0 << int(Qt::Key_V) << 68 << false;
        QTest::newRow("snapshot refuses D of mode") << 2 << int(Qt::Key_D) << 80 << false;
        QTest::newRow("own key again") << 1 << int(Qt::Key_V) << 86 << false;
        QTest::newRow("F1 keeps waiting") << 0 << int(Qt::Key_F1) << 68 << true;
        QTest::newRow("arrow keeps waiting") << 1 << int(Qt::Key_Left) << 86 << true;
        QTest::newRow("[ (91) keeps waiting") << 2 << int(Qt::Key_BracketLeft) << 80 << true;
        QTest::newRow("/ (47) keeps waiting") << 0 << int(Qt::Key_Slash) << 68 << true;
        QTest::newRow("Escape keeps waiting") << 1 << int(Qt::Key_Escape) << 86 << true;
    }

    void assignHotkey()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, expected);
        QFETCH(bool, stillWaiting);

        auto w = wtest::openWindow();
        // Forget the stored key so that "written again" is visible in the file.
        {
            // The inner block ends this object's life, so the removal is written to the file
            // before the window gets the new key.
            QSettings file(wtest::hotkeyFile(m_config), QSettings::IniFormat);
            file.remove(QLatin1String(kKeys[row]));
        }

        QTest::mouseClick(rowButton(*w, row), Qt::LeftButton);
        QCOMPARE(rowButton(*w, row)->styleSheet(), kWaitingKey);
        QTest::keyClick(w.get(), Qt::Key(key));

        QCOMPARE(rowCode(*w, row), expected);
        QCOMPARE(rowButton(*w, row)->styleSheet(), stillWaiting ? kWaitingKey : kNormalKey);
        // Turns the code back into its letter, for example 75 into K, because button and badge
        // show the character and not the number.
        const QString ch = QString(QChar(expected));
        QCOMPARE(rowButton(*w, row)->text(), ch);
        QCOMPARE(rowBadge(*w, row)->text(), ch);
        QCOMPARE(w->captureModeIndex(), 1); // no action ran while the row waited

        w.reset(); // the store writes its file
        const QVariant stored = storedHotkey(kKeys[row]);
        if (stillWaiting) {
            QVERIFY(!stored.isValid());
            return;
        }
        // Refused keys get here too. Record refusing P must leave 86 in the file, and as the entry
        // was removed above, finding it proves that the unchanged code was written again.
        QCOMPARE(stored.toInt(), expected);

        // After a restart the file's code is in force again.
        auto again = wtest::openWindow();
        QCOMPARE(rowCode(*again, row), expected);
        QCOMPARE(rowBadge(*again, row)->text(), ch);
    }

    void oneRowWaitsAtATime()
    {
        auto w = wtest::openWindow();
        QTest::mouseClick(rowButton(*w, 0), Qt::LeftButton);
        QTest::mouseClick(rowButton(*w, 2), Qt::LeftButton);
        QCOMPARE(rowButton(*w, 0)->styleSheet(), kNormalKey);
        QCOMPARE(rowButton(*w, 1)->styleSheet(), kNormalKey);
        QCOMPARE(rowButton(*w, 2)->styleSheet(), kWaitingKey);

        // A second click on the waiting row cancels: the next key is an ordinary key press.
        QTest::mouseClick(rowButton(*w, 2), Qt::LeftButton);
        QCOMPARE(rowButton(*w, 2)->styleSheet(), kNormalKey);
        QTest::keyClick(w.get(), Qt::Key_K);
        // Still 80, the default P: K was not taken as the new snapshot key.
        QCOMPARE(w->hotkeyCapture(), 80);
    }

    // Covers both ways to close the panel, its close button and a second click on the settings
    // button. Each must end a pending wait, or the next key pressed in the window would silently
    // become a hotkey.
    void settingsPanelTogglesAndCancelsWaiting()
    {
        auto w = wtest::openWindow();
        w->ui.widget_menu->show();
        w->ui.widget_menu->setCurrentIndex(2);

        QTest::mouseClick(w->ui.btnSetting, Qt::LeftButton);
        // isVisible also needs every parent to be shown, so it is stricter than a negated
        // isHidden.
        QVERIFY(w->ui.settingWidget->isVisible());
        QTest::mouseClick(rowButton(*w, 1), Qt::LeftButton);
        QCOMPARE(rowButton(*w, 1)->styleSheet(), kWaitingKey);

        QTest::mouseClick(w->ui.btnCloseSetting, Qt::LeftButton);
        QVERIFY(!w->ui.settingWidget->isVisible());
        QCOMPARE(rowButton(*w, 1)->styleSheet(), kNormalKey);
        QTest::keyClick(w.get(), Qt::Key_K);
        QCOMPARE(w->hotkeyRecord(), 86);

        QTest::mouseClick(w->ui.btnSetting, Qt::LeftButton);
        QVERIFY(w->ui.settingWidget->isVisible());
        QTest::mouseClick(rowButton(*w, 0), Qt::LeftButton);
        QTest::mouseClick(w->ui.btnSetting, Qt::LeftButton);
        QVERIFY(!w->ui.settingWidget->isVisible());
        QCOMPARE(rowButton(*w, 0)->styleSheet(), kNormalKey);
    }

    // Tries both routes to another mode, the hotkey and a button. Mode 1, 1920 wide at 30 fps,
    // must survive, and the stream must not be stopped as it would be for a real mode change.
    void changeModeKeyWithoutPictureDoesNothing()
    {
        auto w = wtest::openWindow();
        const QString before = w->ui.btnHD60->styleSheet();
        QTest::keyClick(w.get(), Qt::Key_D);
        QTest::mouseClick(w->ui.btnFHD60, Qt::LeftButton);
        QCOMPARE(w->captureModeIndex(), 1);
        QCOMPARE(w->captureWidth(), 1920);
        QCOMPARE(w->captureFps(), 30);
        QCOMPARE(w->ui.btnHD60->styleSheet(), before);
        QVERIFY(!w->isStreamStopped());
    }

    void exportFolderDialog_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<bool>("accept");
        QTest::newRow("first choice from Documents") << false << true;
        QTest::newRow("change from the stored folder") << true << true;
        QTest::newRow("cancel keeps the stored folder") << true << false;
        QTest::newRow("cancel without any folder") << false << false;
    }

    void exportFolderDialog()
    {
        QFETCH(bool, storedBefore);
        QFETCH(bool, accept);
        const QString oldFolder = m_folders.path() + QStringLiteral("/old");
        const QString newFolder = m_folders.path() + QStringLiteral("/chosen");
        // The folders are shared by all data rows; mkpath also succeeds when the folder already
        // exists.
        QDir().mkpath(oldFolder);
        QDir().mkpath(newFolder);
        if (storedBefore)
            AppSetting::setString("exportDir", oldFolder.toUtf8().constData());

        auto w = wtest::openWindow();
        const QString labelBefore = w->ui.lblDstPath->text();
        w->showFullScreen();
        // The window system may apply full screen with a delay, so the state is polled.
        QTRY_VERIFY(w->isFullScreen());

        DialogAnswer answer;
        // Armed first, because onFolderClicked returns only once the dialog has been answered.
        answerFolderDialog(&answer, accept ? newFolder : QString());
        w->onFolderClicked();

        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("chooseOutputDir"));
        const QString expectedStart = storedBefore
            ? oldFolder
            : QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
        // Both sides go through absolutePath, so the comparison does not depend on how the path
        // was written.
        QCOMPARE(answer.startFolder, QDir(expectedStart).absolutePath());
        QVERIFY(!w->isFullScreen()); // left full screen so that the dialog shows

        const QString stored = settingString("exportDir");
        if (accept) {
            QCOMPARE(stored, newFolder);
            QCOMPARE(w->ui.lblDstPath->text(), newFolder);
        } else {
            QCOMPARE(stored, storedBefore ? oldFolder : QString());
            QCOMPARE(w->ui.lblDstPath->text(), labelBefore);
        }
    }

    void soundSwitchAndSlider()
    {
        auto w = wtest::openWindow();
        w->ui.widget_menu->show();
        w->ui.widget_menu->setCurrentIndex(2);

        w->ui.VoiceSlider->setValue(64);
        QCOMPARE(w->captureSession()->playbackVolume(), 64);
        // The slider runs to 128 and the recording gain is its share of that: 64 / 128 = 0.5.
        // Playback takes the slider value unchanged.
        QCOMPARE(float(EncodeThread::recordingGain()), 0.5f);

        QTest::mouseClick(w->ui.btnVoice, Qt::LeftButton); // sound off
        QVERIFY(w->ui.btnVoice->isHidden());
        QVERIFY(!w->ui.btnMute->isHidden());
        QVERIFY(!w->ui.VoiceSlider->isEnabled());
        QCOMPARE(w->captureSession()->playbackVolume(), 0);
        QCOMPARE(float(EncodeThread::recordingGain()), 0.01f); // the gain never drops to 0

        QTest::mouseClick(w->ui.btnMute, Qt::LeftButton); // sound on again
        QVERIFY(!w->ui.btnVoice->isHidden());
        QVERIFY(w->ui.btnMute->isHidden());
        QVERIFY(w->ui.VoiceSlider->isEnabled());
        // The slider kept its 64 while it was disabled, so switching the sound on restores the
        // earlier volume.
        QCOMPARE(w->captureSession()->playbackVolume(), 64);
        QCOMPARE(float(EncodeThread::recordingGain()), 0.5f);

        w->ui.VoiceSlider->setValue(0);
        QCOMPARE(w->captureSession()->playbackVolume(), 0);
        QCOMPARE(float(EncodeThread::recordingGain()), 0.01f);
        w->ui.VoiceSlider->setValue(128);
        QCOMPARE(w->captureSession()->playbackVolume(), 128);
        QCOMPARE(float(EncodeThread::recordingGain()), 1.0f);
    }

    void microphoneSwitchAndSlider()
    {
        auto w = wtest::openWindow();
        w->ui.widget_menu->show();
        w->ui.widget_menu->setCurrentIndex(2);
        MicRecorder* mic = w->microphoneRecorder();

        w->ui.MicVoiceSlider->setValue(40);
        // This slider counts in hundredths, so 40 gives 0.4, unlike the sound slider with its 128
        // steps.
        QCOMPARE(mic->volume(), 0.4f);
        QTest::mouseClick(w->ui.btnMicVoice, Qt::LeftButton); // microphone off
        QVERIFY(w->ui.btnMicVoice->isHidden());
        QVERIFY(!w->ui.btnMicMute->isHidden());
        QVERIFY(!w->ui.MicVoiceSlider->isEnabled());
        // Off means exactly 0 for the microphone, whereas the recording gain of the sound stops at
        // 0.01.
        QCOMPARE(mic->volume(), 0.0f);
        QTest::mouseClick(w->ui.btnMicMute, Qt::LeftButton); // microphone on
        QVERIFY(!w->ui.btnMicVoice->isHidden());
        QVERIFY(w->ui.btnMicMute->isHidden());
        QVERIFY(w->ui.MicVoiceSlider->isEnabled());
        QCOMPARE(mic->volume(), 0.4f);
    }

    // Last: closing also ends the thumbnail loader of this process.
    void exitButtonClosesTheWindow()
    {
        // Qt Test runs the slots in the order they are declared, so a new test belongs above this
        // one.
        auto w = wtest::openWindow();
        w->ui.widget_menu->show();
        w->ui.widget_menu->setCurrentIndex(2);
        QTest::mouseClick(w->ui.btnExit, Qt::LeftButton);
        // Closing only hides the window. The pointer still owns it, so its stream state can be
        // read afterwards.
        QVERIFY(!w->isVisible());
        QVERIFY(w->isStreamStopped());
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
