// The instant replay in the real window, without a picture: the settings panel's switch, seconds
// and Save replay key (stored, rebound, clash-checked like the other three), the menu's button
// and the compact bar's sign while a ring runs, and the save from key and button to the clip in
// the export folder and the gallery, with the notices the user gets. The ring here is filled from
// a real recording's packets (the window's own encoder feeds it when the picture is live).
#include "recording/replay/ReplayTestSource.h"
#include "window/tst_mainwindow_fixture.h"

#include "gallery/GalleryController.h"
#include "gallery/SrcMedia.h"
#include "mainwindow/ReplayControls.h"
#include "recording/replay/ReplaySession.h"

#include <QCheckBox>
#include <QSpinBox>

using namespace replaytest;

namespace {

// A ring of a recording's packets, answering the session as the encoder does (on the main
// thread, after the call). Notes the seconds it was given and how each window was asked for.
class RecordedSource : public ReplaySource {
public:
    RecordedSource(const Source& source, int seconds) : m_ring(seconds, 100000000)
    {
        auto streams = std::make_shared<ReplayStreams>();
        streams->video.reset(avcodec_parameters_alloc());
        streams->audio.reset(avcodec_parameters_alloc());
        avcodec_parameters_copy(streams->video.get(), source.streams.video.get());
        avcodec_parameters_copy(streams->audio.get(), source.streams.audio.get());
        streams->videoTimeBase = source.streams.videoTimeBase;
        streams->frameRate = source.streams.frameRate;
        streams->audioTimeBase = source.streams.audioTimeBase;
        m_streams = std::move(streams);
        feed(source, 0, 8 * kFps);
    }
    void feed(const Source& source, int fromPicture, int toPicture)
    {
        const int64_t from = av_rescale_q(fromPicture, AVRational{1, kFps}, AVRational{1, 1000000});
        const int64_t to = av_rescale_q(toPicture, AVRational{1, kFps}, AVRational{1, 1000000});
        for (const ReplayPacketRef& p : source.packets)
            if (p->startUs >= from && p->startUs < to)
                m_ring.add(p);
    }
    void setSeconds(int seconds) override
    {
        m_ring.setSeconds(seconds);
        secondsGiven << seconds;
    }
    void takeWindow(int64_t, bool sinceLastSave, Take done) override
    {
        asked << sinceLastSave;
        ReplayRing::Window window = m_ring.take(-1, sinceLastSave);
        QTimer::singleShot(0, qApp, [done, window, streams = m_streams] { done(window, streams); });
    }

    QList<bool> asked;
    QList<int> secondsGiven;

private:
    ReplayRing m_ring;
    ReplayStreamsRef m_streams;
};

QStringList clipsIn(const QString& folder) { return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name); }

} // namespace

class TestReplayControls : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_work;
    Source m_source;
    RecordedSource* m_ring = nullptr; // owned by the session while it runs

    // Starts a ring of the recording in w's session, as a live picture would.
    void startRing(MainWindow& w)
    {
        w.replaySession()->pictureStarted([this](int seconds) {
            auto source = std::make_unique<RecordedSource>(m_source, seconds);
            m_ring = source.get();
            return std::unique_ptr<ReplaySource>(std::move(source));
        });
    }
    QString noticeAfter(MainWindow& w, int pendingBefore = 0)
    {
        (void)pendingBefore;
        if (!QTest::qWaitFor([&] { return w.replaySession()->pendingSaves() == 0; }, sanitized::eventMs(10000)))
            return QStringLiteral("(still saving)");
        QTest::qWait(20);
        QLabel* notice = w.replayControls()->notice();
        return notice->isVisible() ? notice->text() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_work.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        sim::setPlugged(false); // the ring is filled here, not by a picture
        QVERIFY(makeSource(m_work.filePath("rec"), 8 * kFps, &m_source));
    }

    void init()
    {
        QFile::remove(wtest::hotkeyFile(m_config));
        AppSetting::removeKey("instantReplay");
        AppSetting::removeKey("instantReplaySeconds");
        AppSetting::setString("exportDir", m_work.path().toUtf8().constData());
        for (const QString& clip : clipsIn(m_work.path()))
            QFile::remove(m_work.filePath(clip));
    }

    // Off by default, 30 s; the switch and the seconds are stored as the panel sets them and
    // shown again at the next start; the early start names the seconds.
    void theSwitchAndItsSeconds()
    {
        {
            auto w = wtest::openWindow();
            ReplayControls* c = w->replayControls();
            QVERIFY(!c->replaySwitch()->isChecked());
            QCOMPARE(c->secondsBox()->value(), 30);
            QVERIFY(!c->secondsBox()->isEnabled());
            QVERIFY(!w->replaySession()->isEnabled());
            QVERIFY(c->sign()->isHidden());
            QVERIFY(!c->saveButton()->isEnabled());

            c->replaySwitch()->click();
            QVERIFY(w->replaySession()->isEnabled());
            QVERIFY(c->secondsBox()->isEnabled());
            c->secondsBox()->setValue(45);
            QCOMPARE(w->replaySession()->seconds(), 45);
            QCOMPARE(settingString("instantReplay"), QStringLiteral("true"));
            QCOMPARE(settingString("instantReplaySeconds"), QStringLiteral("45"));
        }
        auto again = wtest::openWindow();
        QVERIFY(again->replayControls()->replaySwitch()->isChecked());
        QCOMPARE(again->replayControls()->secondsBox()->value(), 45);
        QVERIFY(again->replaySession()->isEnabled());
        QCOMPARE(again->replaySession()->seconds(), 45);
    }

    // The fourth key row: R by default on the panel and the menu's badge; rebound like the
    // others and stored under its own key; a key of another row is refused, and the other
    // rows refuse its key.
    void theSaveReplayKey()
    {
        auto w = wtest::openWindow();
        QPushButton* key = w->replayControls()->keyButton();
        QCOMPARE(key->text(), QStringLiteral("R"));
        QCOMPARE(w->replayControls()->keyBadge()->text(), QStringLiteral("R"));

        key->click();
        QTest::keyClick(w.get(), Qt::Key_V); // the record key's
        QCOMPARE(key->text(), QStringLiteral("R"));
        QCOMPARE(w->hotkeyRecord(), int(Qt::Key_V));

        key->click();
        QTest::keyClick(w.get(), Qt::Key_K);
        QCOMPARE(key->text(), QStringLiteral("K"));
        QCOMPARE(w->replayControls()->keyBadge()->text(), QStringLiteral("K"));

        w->ui.btn_key_recorde->click();
        QTest::keyClick(w.get(), Qt::Key_K); // now the replay's
        QCOMPARE(w->hotkeyRecord(), int(Qt::Key_V));
        w.reset();

        QSettings file(wtest::hotkeyFile(m_config), QSettings::IniFormat);
        QCOMPARE(file.value("key_replay").toInt(), int(Qt::Key_K));
        QCOMPARE(file.value("key_recorde").toInt(), int(Qt::Key_V));
        QCOMPARE(file.value("key_capture").toInt(), int(Qt::Key_P));
        QCOMPARE(file.value("key_changeResolution").toInt(), int(Qt::Key_D));
    }

    // With the ring running: the sign and the button; R saves the last seconds into the export
    // folder under a recording's kind of name, the clip joins the gallery on top and the user
    // reads how long it is; a second R has nothing new, Shift+R saves the whole window again;
    // when the picture stops the ring goes, and R says there is nothing to save.
    void savesFromTheKeyAndTheButton()
    {
        AppSetting::setString("instantReplay", "true");
        AppSetting::setInt("instantReplaySeconds", 10);
        auto w = wtest::openWindow();
        ReplayControls* c = w->replayControls();
        QTest::keyClick(w.get(), Qt::Key_R);
        QCOMPARE(noticeAfter(*w), ReplayControls::nothingText(false));
        QVERIFY(clipsIn(m_work.path()).isEmpty());

        startRing(*w);
        QVERIFY(w->replaySession()->isRunning());
        QVERIFY(!c->sign()->isHidden());
        QVERIFY(c->saveButton()->isEnabled());
        QCOMPARE(m_ring->asked.size(), 0);

        QTest::keyClick(w.get(), Qt::Key_R);
        QCOMPARE(noticeAfter(*w), QStringLiteral("Saved the last 8 s"));
        QCOMPARE(m_ring->asked, QList<bool>{true});
        QStringList clips = clipsIn(m_work.path());
        QCOMPARE(clips.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}\\d{2,}\\.mp4$")).match(clips[0]).hasMatch(),
                 qPrintable(clips[0]));
        const rt::Probe clip = rt::probe(m_work.filePath(clips[0]), false);
        QCOMPARE(clip.result, 0);
        QCOMPARE(clip.codecs.size(), size_t(2));
        QTRY_VERIFY_WITH_TIMEOUT(!w->mediaList().isEmpty(), sanitized::eventMs(10000));
        QCOMPARE(QFileInfo(w->mediaList().front()->path).fileName(), clips[0]);

        QTest::keyClick(w.get(), Qt::Key_R);
        QCOMPARE(noticeAfter(*w), ReplayControls::nothingText(true));
        QCOMPARE(clipsIn(m_work.path()).size(), 1);

        QTest::keyClick(w.get(), Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(noticeAfter(*w), QStringLiteral("Saved the last 8 s"));
        QCOMPARE(m_ring->asked, (QList<bool>{true, true, false}));
        QCOMPARE(clipsIn(m_work.path()).size(), 2);

        // More picture, then the menu's button: only what came after the last save.
        m_ring->feed(m_source, 8 * kFps, 8 * kFps); // nothing more in this recording
        c->saveButton()->click();
        QCOMPARE(noticeAfter(*w), ReplayControls::nothingText(true));

        c->secondsBox()->setValue(20);
        QCOMPARE(m_ring->secondsGiven, QList<int>{20});

        w->stopStream(); // the picture ends
        QVERIFY(!w->replaySession()->isRunning());
        QVERIFY(c->sign()->isHidden());
        QVERIFY(!c->saveButton()->isEnabled());
        QTest::keyClick(w.get(), Qt::Key_R);
        QCOMPARE(noticeAfter(*w), ReplayControls::nothingText(false));
        QCOMPARE(clipsIn(m_work.path()).size(), 2);
    }

    // An encoder that cannot keep up ends the ring and turns the switch off, said once; a
    // failed save is a warning.
    void switchedOffAndFailures()
    {
        AppSetting::setString("instantReplay", "true");
        auto w = wtest::openWindow();
        startRing(*w);
        QVERIFY(w->replaySession()->isRunning());
        w->replaySession()->encoderTooSlow();
        QVERIFY(!w->replaySession()->isRunning());
        QVERIFY(!w->replayControls()->replaySwitch()->isChecked());
        QCOMPARE(settingString("instantReplay"), QStringLiteral("false"));
        QCOMPARE(w->replayControls()->notice()->text(), ReplayControls::switchedOffText());
        w->replaySession()->encoderTooSlow(); // once
        startRing(*w); // a new picture: the switch is off
        QVERIFY(!w->replaySession()->isRunning());

        wtest::MessageBoxWatcher boxes;
        ReplayClip::Result refused;
        refused.error = ReplayClip::Error::Move;
        refused.code = AVERROR(ENOENT);
        refused.path = QStringLiteral("/gone/20270103-17000001.mp4");
        w->replayControls()->tellFailed(refused);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs(5000));
        QVERIFY2(boxes.texts[0].contains(QDir::toNativeSeparators("/gone")), qPrintable(boxes.texts[0]));
        ReplayClip::Result full;
        full.error = ReplayClip::Error::TempFile;
        full.code = AVERROR(ENOSPC);
        w->replayControls()->tellFailed(full);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, sanitized::eventMs(5000));
        QCOMPARE(boxes.texts[1], ReplayControls::failedText(QString(), false));
    }
};

QTEST_MAIN(TestReplayControls)
#include "tst_replaycontrols.moc"
