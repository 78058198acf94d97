#include "mainwindow/MainWindow.h"

#include "analytics/DebugLogger.h"
#include "analytics/MixpanelClient.h"
#include "app/ScreenSaverInhibitor.h"
#include "app/Version.h"
#include "capture/CaptureSession.h"
#include "capture/AudioVideoThread.h"
#include "capture/DeviceDiscoveryWatcher.h"
#include "display/LiveView.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"
#include "recording/EncodeThread.h"
#include "recording/MicRecorder.h"
#include "recording/RecordingSession.h"
#include "recording/EncodeThread.h"
#include "recording/replay/ReplayEncodeSource.h"
#include "recording/replay/ReplaySession.h"
#include "recording/replay/ReplaySettings.h"
#include "settings/AppSetting.h"
#include "mainwindow/ControlNames.h"
#include "mainwindow/DesktopFeedback.h"
#include "mainwindow/HotkeyEditor.h"
#include "mainwindow/NoticeBar.h"
#include "mainwindow/ExportFolderNotice.h"
#include "mainwindow/ReplayControls.h"
#include "mainwindow/RecordingControl.h"
#include "mainwindow/SaveFailureNotice.h"
#include "mainwindow/SaveNames.h"
#include "mainwindow/SnapshotSaver.h"
#include "mainwindow/UsageConsentControl.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

// The mode buttons' images, <stem>_on.png / <stem>_normal.png, by capture mode index.
constexpr const char* kModeImages[kCaptureModeCount] = {"status3_FHD60", "status3_FHD30", "status3_HD60"};

// Builds the style sheet of one mode button. The index is not range-checked and must be below
// kCaptureModeCount. For example, index 1 selected gives url(:/images/status3_FHD30_on.png), and
// unselected the same stem with _normal.png.
QString modeStyle(int index, bool selected)
{
    return QStringLiteral("background-color: transparent;border-image: url(:/images/")
        + QLatin1String(kModeImages[index])
        + (selected ? QStringLiteral("_on.png);") : QStringLiteral("_normal.png);"));
}

DebugLogger* logger() { return DebugLogger::instance(); }

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Zevrin"));

    // The window owns the client (its network access belongs to the window); the logger is
    // given it for the window's lifetime.
    m_mixpanel.reset(new MixpanelClient());
    m_mixpanel->initialize(this);
    m_mixpanel->track(QStringLiteral("app open"));
    logger()->setClient(m_mixpanel.get());
    logger()->logInfo(QStringLiteral("mixpanel debugger open"));
    // Nothing above is sent before the user allows it: the bar asks, the settings switch changes it.
    new UsageConsentControl(m_mixpanel.get(), ui.centralwidget, ui.settingLayout, this);

    connect(ui.btnState1, SIGNAL(clicked()), this, SLOT(onState1Clicked()));
    connect(ui.btnState2, SIGNAL(clicked()), this, SLOT(onState2Clicked()));
    connect(ui.btnState3, SIGNAL(clicked()), this, SLOT(onState3Clicked()));
    connect(ui.closegallery, SIGNAL(clicked()), this, SLOT(onClosegalleryClicked()));
    connect(ui.btngalleryopen, SIGNAL(clicked()), this, SLOT(onOpengalleryClicked()));
    connect(ui.btnFHD60, SIGNAL(clicked()), this, SLOT(onFHD60Clicked()));
    connect(ui.btnFHD30, SIGNAL(clicked()), this, SLOT(onFHD30Clicked()));
    connect(ui.btnHD60, SIGNAL(clicked()), this, SLOT(onHD60Clicked()));
    connect(ui.btn_key_changeResolution, SIGNAL(clicked()), this, SLOT(onkeychangeResolutionClicked()));
    connect(ui.btn_key_recorde, SIGNAL(clicked()), this, SLOT(onkeyrecordeClicked()));
    connect(ui.btn_key_capture, SIGNAL(clicked()), this, SLOT(onkeycaptureClicked()));
    connect(ui.btnSetting, SIGNAL(clicked()), this, SLOT(onSettingClicked()));
    connect(ui.btnCloseSetting, SIGNAL(clicked()), this, SLOT(onSettingClicked()));
    connect(ui.btnRecord, SIGNAL(clicked()), this, SLOT(onRecordClicked()));
    connect(ui.btnCapture, SIGNAL(clicked()), this, SLOT(onCaptureClicked()));
    connect(ui.btnFolder, SIGNAL(clicked()), this, SLOT(onFolderClicked()));
    connect(ui.btnVoice, SIGNAL(clicked()), this, SLOT(onVoiceClicked()));
    connect(ui.btnMute, SIGNAL(clicked()), this, SLOT(onMuteClicked()));
    connect(ui.btnMicVoice, SIGNAL(clicked()), this, SLOT(onMicVoiceClicked()));
    connect(ui.btnMicMute, SIGNAL(clicked()), this, SLOT(onMicMuteClicked()));
    connect(ui.BritnessSlider, SIGNAL(valueChanged(int)), this, SLOT(onSliderBritnessValueChanged(int)));
    connect(ui.ContrastSlider, SIGNAL(valueChanged(int)), this, SLOT(onSliderContrastValueChanged(int)));
    connect(ui.MicVoiceSlider, SIGNAL(valueChanged(int)), this, SLOT(onSliderMicVolumnChanged(int)));
    connect(ui.VoiceSlider, SIGNAL(valueChanged(int)), this, SLOT(onSliderVolumnChanged(int)));

    m_replay.reset(new ReplaySession());
    m_replayControls = new ReplayControls(ui, m_replay.get(), this);
    connect(m_replayControls, &ReplayControls::saveClicked, this, &MainWindow::saveReplay);
    m_hotkeys.reset(new HotkeyEditor(
        {ui.btn_key_changeResolution, ui.btn_key_recorde, ui.btn_key_capture, m_replayControls->keyButton()},
        {ui.label_changeResolution, ui.label_recorde, ui.label_capture, m_replayControls->keyBadge()}));
    connect(m_replayControls->keyButton(), &QPushButton::clicked, this, [this] { m_hotkeys->toggle(HotkeyEditor::SaveReplay); });

    ui.labelVersion->setText(QStringLiteral("Ver " ZEVRIN_VERSION));

    ui.introtextWidget->hide();
    ui.settingWidget->hide();
    ui.widget_menu->hide();
    ui.widget_menu->setCurrentIndex(1);
    ui.btnMute->hide();
    ui.btnVoice->show();
    ui.btnMicMute->hide();
    ui.btnMicVoice->show();
    ui.btnHintRecord->hide();
    ui.btnState2_record->hide();
    ui.glHolder->hide();
    ui.glMask->hide();

    m_screenSaver = new ScreenSaverInhibitor(this);
    m_capture.reset(new CaptureSession());
    connect(m_capture.get(), &CaptureSession::pictureReady, this, &MainWindow::showPicture);
    connect(m_capture.get(), &CaptureSession::rateMeasured, this, &MainWindow::showRate);
    connect(m_capture.get(), &CaptureSession::ended, this, &MainWindow::received_av_existed);
    connect(m_capture.get(), &CaptureSession::failed, this, &MainWindow::connectError);
    // A stall of the picture shows where the rate was; the next rate replaces it.
    connect(m_capture.get(), &CaptureSession::pictureStalled, this, [this](bool stalled) {
        if (stalled && !m_streamStopped) {
            ui.btnState2_fps->setText(tr("No signal"));
            ui.btnState3_fps->setText(tr("No signal"));
        }
    });

    m_recording.reset(new RecordingSession());
    connect(m_recording.get(), &RecordingSession::performanceLow, this, &MainWindow::received_performance_low);
    connect(m_recording.get(), &RecordingSession::writeFailed, this,
            [this](bool keptForRecovery, const QString& path, bool current) {
                if (current)
                    received_write_failed(keptForRecovery, path);
                else
                    showWriteFailure(keptForRecovery, path);
            });
    // The capture ended under the recording: it is finished as it is, and the user told once.
    connect(m_recording.get(), &RecordingSession::captureLost, this, [this](const QString& text) {
        if (m_recording->isRecording() && !m_recording->isStopping())
            stopRecording(true, true);
        QMessageBox::warning(this, QStringLiteral("Zevrin"), text, QMessageBox::Ok);
    });

    m_recordControl = new RecordingControl(m_recording.get(), ui.btnHintRecord, ui.btnState2_record,
                                           [this] { return startRecording(); }, this);
    connect(m_recordControl, &RecordingControl::onScreenEnded, this, &MainWindow::fadeGalleryPreview);
    SaveFailureNotice::watchSettingsWrites(this);

    m_snapshots = new SnapshotSaver(this);
    connect(m_snapshots, &SnapshotSaver::finished, this, &MainWindow::snapshotFinished);

    m_galleryPreview = new GalleryWidget(this);
    m_galleryPreview->hide();
    ui.widgetGalleryContainerLayout->addWidget(m_galleryPreview);
    m_gallery = new GalleryController(this, m_galleryPreview, ui.galleryshowArea, this);
    connect(ui.btnExit, SIGNAL(clicked()), this, SLOT(onExitClicked()));
    connect(m_galleryPreview->ui.btnGalleryOpen, SIGNAL(clicked()), this, SLOT(onGalleryOpenClicked()));
    connect(m_galleryPreview->ui.btnGalleryClose, SIGNAL(clicked()), this, SLOT(onGalleryCloseClicked()));

    m_exportFolder = new ExportFolderNotice(this);
    const QString exportFolder = m_exportFolder->folder();
    const QString stored = settingString("exportDir");
    if (!stored.isNull() && QFileInfo(stored).isDir())
        logger()->logDebug(QStringLiteral("lastSrcDir exist"));
    ui.lblDstPath->setText(exportFolder);
    logger()->logDebug(QStringLiteral("UI setting connectOK"));

    m_capture->setMode(kDefaultCaptureMode);
    ui.btnFHD30->setStyleSheet(modeStyle(kDefaultCaptureMode, true));

    m_streaming = m_streamStopped = false;
    logger()->logDebug(QStringLiteral("initial config OK"));

    m_introTimer = new QTimer(this);
    m_introTimer->setSingleShot(true);
    connect(m_introTimer, SIGNAL(timeout()), this, SLOT(replace_image()));
    m_introTimer->start(1500);
    logger()->logDebug(QStringLiteral("imerShowIntro started"));

    m_detectTimer = new QTimer(this);
    connect(m_detectTimer, SIGNAL(timeout()), this, SLOT(checkDeviceAndTryConnect()));
    m_detectTimer->start(2000);
    logger()->logDebug(QStringLiteral("timerDetect started"));
    // A device plugged in or out is listed at once; the timer above stays as the fallback.
    auto* devices = new DeviceDiscoveryWatcher(this);
    connect(devices, &DeviceDiscoveryWatcher::devicesChanged, this, &MainWindow::checkDeviceAndTryConnect);
    connect(devices, &DeviceDiscoveryWatcher::accessDenied, this, [this](const QString& node) {
        new NoticeBar(ui.centralwidget, tr("無法開啟 %1（權限不足）：請將您的使用者加入 video 群組，然後重新登入").arg(node), tr("確定"));
    });

    m_view = new LiveView(ui.glHolder);
    ui.glHolderLayout->addWidget(m_view);
    ui.labelVersion->setText(ui.labelVersion->text() + QStringLiteral(" \u00b7 ") + m_view->viewName());

    SrcThumbnailLoader::startup();
    SrcThumbnailLoader::connectThumbnailLoaded(this, SLOT(onThumbnailLoaded(void*, QImage)));
    logger()->logDebug(QStringLiteral("SrcThumbnailLoader::startup()"));

    m_mediaManager = SrcMediaManager::instance();
    // The finished recording's notification, the "Open folder" buttons, the scanning sign.
    new DesktopFeedback(ui, ui.centralwidget, m_recordControl, m_mediaManager, this);
    m_mediaManager->startScan(exportFolder);
    connect(m_mediaManager, SIGNAL(sigMediaListRefreshed(QList<SrcMedia*>)), this,
            SLOT(onMediaListRefreshed(QList<SrcMedia*>)));
    // A finished recording whose file is complete joins the library on top, like a snapshot.
    connect(m_recording.get(), &RecordingSession::saved, m_mediaManager, &SrcMediaManager::addMedia);
    // A ring whose encoder cannot keep up ends the recording it makes too, as a slow encoder does.
    connect(m_replay.get(), &ReplaySession::switchedOff, this, [this] {
        if (m_recording->sharesReplayEncoder())
            received_performance_low();
    });
    connect(m_replay.get(), &ReplaySession::saved, this, [this](const QString& path) {
        fadeGalleryPreview();
        m_mediaManager->addMedia(path);
    });
    // Every button and slider named for assistive technology; the shortcut keys as actions.
    new ControlNames(this, [this] {
        return std::array<int, 3>{hotkeyChangeResolution(), hotkeyRecord(), hotkeyCapture()};
    });
    logger()->logDebug(QStringLiteral("MainWindow constructor ok"));
}

MainWindow::~MainWindow()
{
    logger()->logInfo(QStringLiteral("app close"));
    logger()->setClient(nullptr);
    // The capture thread ends first (it feeds a running recording), then a recording still
    // running or finishing its file is completed, before the window and its view go.
    m_capture.reset();
    m_replay.reset();
    m_recording.reset();
}

// ---- side panel pages ----------------------------------------------------------------

void MainWindow::onState1Clicked()
{
    logger()->logInfo(QStringLiteral("onState1Clicked"));
    ui.widget_menu->setCurrentIndex(1);
}

void MainWindow::onState2Clicked()
{
    logger()->logInfo(QStringLiteral("onState2Clicked"));
    ui.widget_menu->setCurrentIndex(2);
}

// Page indexes do not follow the button numbers: the first two buttons open pages 1 and 2, this
// one opens page 0, and the gallery is page 3, which returns to page 2 when closed.
void MainWindow::onState3Clicked()
{
    logger()->logInfo(QStringLiteral("onState3Clicked"));
    ui.widget_menu->setCurrentIndex(0);
}

// ---- gallery -----------------------------------------------------------------------------

void MainWindow::onClosegalleryClicked() { ui.widget_menu->setCurrentIndex(2); }

void MainWindow::onOpengalleryClicked()
{
    ui.widget_menu->setCurrentIndex(3);
    // Copied on each opening, because the export folder can have changed since the gallery was
    // last shown.
    ui.galleryDstPath->setText(ui.lblDstPath->text());
    m_gallery->openGalleryPage();
}

AudioVideoThread* MainWindow::captureThread() const { return m_capture->thread(); }
MicRecorder* MainWindow::microphoneRecorder() const { return m_recording->microphone(); }
int MainWindow::captureModeIndex() const { return m_capture->mode().index; }
int MainWindow::captureWidth() const { return m_capture->mode().width; }
int MainWindow::captureHeight() const { return m_capture->mode().height; }
int MainWindow::captureFps() const { return m_capture->mode().fps; }
QString MainWindow::videoDeviceName() const { return m_capture->videoDeviceName(); }
QString MainWindow::audioDeviceName() const { return m_capture->audioDeviceName(); }
bool MainWindow::isRecording() const { return m_recording->isRecording(); }
bool MainWindow::isRecordStopping() const { return m_recordControl->isStopping(); }
EncodeThread* MainWindow::encodeThread() const { return m_recording->encoder(); }
int MainWindow::pendingSnapshots() const { return m_snapshots->pending(); }
QList<SrcMedia*> MainWindow::mediaList() const { return m_gallery->mediaList(); }
int MainWindow::currentMediaIndex() const { return m_gallery->currentIndex(); }
void MainWindow::onGalleryOpenClicked() { m_gallery->onGalleryOpenClicked(); }
void MainWindow::onGalleryCloseClicked() { m_gallery->onGalleryCloseClicked(); }
void MainWindow::onMediaListRefreshed(QList<SrcMedia*> newList) { m_gallery->onMediaListRefreshed(newList); }

void MainWindow::onThumbnailLoaded(void* media, QImage thumbnail)
{
    m_gallery->onThumbnailLoaded(media, thumbnail);
}

// ---- recording ---------------------------------------------------------------------------

void MainWindow::onRecordClicked()
{
    if (!m_streaming || m_streamStopped)
        return;
    m_recordControl->press();
}

bool MainWindow::startRecording()
{
    if (m_recording->isFinishingFile())
        return false;
    const CaptureMode& mode = m_capture->mode();
    const QString path = nextSavePath(m_exportFolder->folder(), QStringLiteral(".mp4"));
    // With the replay's ring running, its encoder makes the recording too.
    auto* ring = dynamic_cast<ReplayEncodeSource*>(m_replay->source());
    if (!m_recording->start(m_capture->thread(), mode.width, mode.height, mode.fps, path, ring ? ring->encoder() : nullptr,
                            replaySettings::earlyStart()))
        return false;
    if (m_recording->sharesReplayEncoder())
        m_replay->hold();
    updateScreenSaver();
    return true;
}

void MainWindow::stopRecording(bool forced, bool keepPerformanceLow)
{
    using Reason = RecordingSession::StopReason;
    m_recordControl->stop(!forced ? Reason::User : keepPerformanceLow ? Reason::PictureLost : Reason::Refused);
    m_replay->release();
    updateScreenSaver();
}

void MainWindow::updateScreenSaver()
{
    const bool live = m_streaming && !m_streamStopped;
    const bool recording = m_recording && m_recording->isRecording() && !m_recording->isStopping();
    m_screenSaver->setInhibited(live || recording);
}

void MainWindow::received_performance_low()
{
    qDebug() << "MainWindow::received_performance_low";
    if (!m_recording->isRecording() || m_recording->isStopping())
        return;
    stopRecording(true, false);
    QMessageBox::warning(this, QStringLiteral("Zevrin"),
                         tr("系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦"), QMessageBox::Ok);
}

void MainWindow::received_write_failed(bool keptForRecovery, const QString& path)
{
    qDebug() << "MainWindow::received_write_failed";
    // Like the performance warning, with every connection cut: the capture goes on and only
    // the recording ends. What reached the disk is finished by the encode thread.
    if (m_recording->isRecording() && !m_recording->isStopping())
        stopRecording(true, false);
    // Reached even when there was no recording left to stop, since the user must still learn that
    // the file failed.
    showWriteFailure(keptForRecovery, path);
}

void MainWindow::showWriteFailure(bool keptForRecovery, const QString& path)
{
    // Only the final file failed (its folder gone or closed): the user learns where the
    // recording waits. Otherwise the disk refused the recording itself.
    EncodeThread* encoder = m_recording->encoder();
    // The code of the refused write, when it is the current encoder's (an older one is gone).
    const int failure = encoder && encoder->finalPath() == path ? encoder->writeFailure() : 0;
    const QString text = keptForRecovery ? SaveFailureNotice::recordingKeptText(path, failure)
                                         : tr("磁碟空間不足或無法寫入，錄影已停止");
    QMessageBox::warning(this, QStringLiteral("Zevrin"), text, QMessageBox::Ok);
}

void MainWindow::updateRecordingTime() { m_recordControl->tick(); }
void MainWindow::hideBtnHintRecord() { m_recordControl->endOnScreenState(); }

void MainWindow::fadeGalleryPreview()
{
    m_galleryPreview->show();
    auto* effect = new QGraphicsOpacityEffect(this);
    // The widget takes ownership of the effect and deletes the one it had. A second snapshot
    // during a fade thus ends the earlier animation, which is a child of the old effect, and the
    // new fade starts from full opacity.
    m_galleryPreview->setGraphicsEffect(effect);
    // Parented to the effect, so that a window closed mid-fade takes the animation with it.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(10000);
    fade->setStartValue(1);
    fade->setEndValue(0);
    // OutBack runs past its end value and returns, and the effect clamps opacity at 0. The strip
    // is therefore fully transparent after about 3.7 s of the 10 s, and stays so. The widget
    // itself is not hidden at the end.
    fade->setEasingCurve(QEasingCurve::OutBack);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- snapshot ----------------------------------------------------------------------------

void MainWindow::onCaptureClicked()
{
    // m_streaming is set together with m_newestPicture in showPicture() and cleared together with
    // it when the capture ends, so passing this check means there is a picture to save.
    if (!m_streaming || m_streamStopped)
        return;
    logger()->logInfo(QStringLiteral("onCaptureClicked"));
    // The newest picture, held: the capture thread cannot rewrite it while it is converted.
    m_snapshots->save(m_newestPicture, m_exportFolder->folder(), QDateTime::currentDateTime());

    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, SIGNAL(timeout()), this, SLOT(hideBtnHintCapture()));
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(2000);
}

void MainWindow::snapshotFinished(bool saved, const QString& path)
{
    // Only a saved file pops the preview strip up and joins the library: a failed save would
    // show a placeholder for nothing and open nothing. Its user is told instead.
    if (!saved) {
        SaveFailureNotice::snapshotNotSaved(path, this);
        return;
    }
    fadeGalleryPreview();
    m_mediaManager->addMedia(path);
}

void MainWindow::hideBtnHintCapture() {}

void MainWindow::saveReplay(bool wholeWindow)
{
    // A recording still to be finished has its name but not yet its file.
    EncodeThread* recording = m_recording->encoder();
    const QStringList taken = recording && !recording->isFinished() ? QStringList{recording->finalPath()} : QStringList{};
    m_replay->save(wholeWindow, m_exportFolder->folder(), taken,
                   std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
}

// ---- connection life cycle ---------------------------------------------------------------

void MainWindow::replace_image()
{
    ui.introtextWidget->show();
    ui.centralwidget->setStyleSheet(QStringLiteral(
        "#centralwidget{border-image: url(:/images/intro_defined_text.png) 0 0 0 0 stretch stretch;}"));
}

void MainWindow::checkDeviceAndTryConnect()
{
    // The check runs every 2 s and logs on ticks 0, 3, 6 and so on, which makes one entry about
    // every 6 s.
    if (m_detectTicks % 3 == 0)
        logger()->logDebug(QStringLiteral("app still alive"));
    ++m_detectTicks;

    // A thread that is still finishing counts as connected: only one exists at a time.
    if (m_capture->thread())
        return;

    detectDevices();
    if (m_capture->deviceFound()) {
        logger()->logInfo(QStringLiteral("try connect"));
        tryConnectStream();
        return;
    }

    // With neither a thread nor a device, this marks the stream stopped, so that record and
    // snapshot clicks are refused, and the window returns to the intro page. The mask is hidden
    // afterwards because stopStream() may have shown it.
    stopStream();
    ui.glHolder->hide();
    ui.widget_menu->hide();
    ui.glMask->hide();
    ui.introtextWidget->show();
}

void MainWindow::detectDevices() { m_capture->detectDevices(); }

void MainWindow::tryConnectStream()
{
    // The switch's own state, not on-screen visibility: the menu page holding btnMute is
    // hidden whenever another side panel page is shown.
    m_capture->setMuted(!ui.btnMute->isHidden());
    // The stopped flag is cleared only by a successful start. After a failure pictures stay
    // blocked, and the device check tries again on a later tick if no thread exists.
    if (m_capture->start())
        m_streamStopped = false;
}

void MainWindow::received_av_existed()
{
    m_streaming = false;
    m_replay->pictureStopped();
    // A snapshot takes the pictures of the running connection only.
    m_newestPicture.reset();
    updateScreenSaver();
}

void MainWindow::connectError()
{
    stopStream();
    showMaximized();
}

void MainWindow::showPicture(PictureRef picture)
{
    if (m_streamStopped || !picture)
        return;

    ui.widget_menu->show();

    m_newestPicture = picture;
    if (!m_streaming) { // the run's first picture: the replay's ring starts with it
        const CaptureMode& mode = m_capture->mode();
        m_replay->pictureStarted(ReplayEncodeSource::factory(m_capture->thread(), mode.width, mode.height, mode.fps,
                                                             m_replay.get(), [this] { m_replay->encoderTooSlow(); }));
    }
    m_view->setFrame(std::move(picture), m_capture->mode().index == 0);

    m_streaming = true;
    m_view->setActive(true);
    updateScreenSaver();

    ui.introtextWidget->hide();
    if (ui.glHolder->isHidden())
        ui.glHolder->show();
    if (!ui.glMask->isHidden())
        ui.glMask->hide();
    // No repaint of the whole window here: the view repaints itself, the labels above schedule
    // their own repaint, and nothing else on screen changes with a picture. Repainting the
    // window for every picture redrew a dozen style-sheet widgets and re-uploaded the window's
    // backing store 30 to 60 times a second.
}

void MainWindow::showRate(double fps)
{
    // The first measurements of a run can see a zero interval: an infinite or undefined rate
    // keeps the label as it was rather than showing "inf".
    if (m_streamStopped || !std::isfinite(fps))
        return;
    const QString text = m_capture->mode().index == 2 ? QString::asprintf("  HD %.2f fps", fps)
                                          : QString::asprintf("  FHD %.2f fps", fps);
    ui.btnState2_fps->setText(text + m_view->latencySuffix());
    ui.btnState3_fps->setText(text + m_view->latencySuffix());
}

void MainWindow::stopStream()
{
    if (m_streaming)
        ui.glMask->show();
    else
        ui.glMask->hide();
    m_streamStopped = true;
    m_view->setActive(false);
    m_capture->requestQuit();
    m_replay->pictureStopped();
    if (m_recording->isRecording() && !m_recording->isStopping())
        stopRecording(true, true);
    updateScreenSaver();
}

// ---- window events -----------------------------------------------------------------------

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    (void)event;
    // Escape, handled in keyPressEvent(), is the way back to the maximized window.
    showFullScreen();
    logger()->logInfo(QStringLiteral("showFullScreen"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    (void)event;
    // A closed window connects to nothing again: the device check would otherwise start a new
    // capture (and its sound) once the stopped one has ended, while the program winds down.
    m_detectTimer->stop();
    // Capture and recording are only told to stop here; the destructor is where both are brought
    // to an end.
    stopStream();
    SrcThumbnailLoader::requestStop();
}

// ---- capture modes -----------------------------------------------------------------------

void MainWindow::selectCaptureMode(int index)
{
    if (!m_streaming || m_streamStopped || m_capture->mode().index == index)
        return;
    m_capture->setMode(index);
    // Stopped and saved, and said so: the new mode needs a new capture.
    m_recordControl->noteModeChange();
    ui.btnFHD60->setStyleSheet(modeStyle(0, index == 0));
    ui.btnFHD30->setStyleSheet(modeStyle(1, index == 1));
    ui.btnHD60->setStyleSheet(modeStyle(2, index == 2));
    stopStream();
}

void MainWindow::onFHD60Clicked()
{
    logger()->logInfo(QStringLiteral("onFHD60Clicked"));
    selectCaptureMode(0);
}

void MainWindow::onFHD30Clicked()
{
    logger()->logInfo(QStringLiteral("onFHD30Clicked"));
    selectCaptureMode(1);
}

void MainWindow::onHD60Clicked()
{
    logger()->logInfo(QStringLiteral("onHD60Clicked"));
    selectCaptureMode(2);
}

// ---- sound and microphone ----------------------------------------------------------------

void MainWindow::onVoiceClicked()
{
    logger()->logInfo(QStringLiteral("onVoiceClicked"));
    ui.btnVoice->hide();
    ui.VoiceSlider->setEnabled(false);
    ui.btnMute->show();
    RecordingSession::setConsoleVolume(0);
    m_capture->setPlaybackVolume(0);
}

void MainWindow::onMuteClicked()
{
    logger()->logInfo(QStringLiteral("onMuteClicked"));
    ui.btnVoice->show();
    ui.VoiceSlider->setEnabled(true);
    ui.btnMute->hide();
    const int value = ui.VoiceSlider->value();
    RecordingSession::setConsoleVolume(value);
    m_capture->setPlaybackVolume(value);
}

void MainWindow::onSliderVolumnChanged(int value)
{
    m_capture->setPlaybackVolume(value);
    RecordingSession::setConsoleVolume(value);
}

void MainWindow::onMicVoiceClicked()
{
    logger()->logInfo(QStringLiteral("onMicVoiceClicked"));
    ui.btnMicVoice->hide();
    ui.MicVoiceSlider->setEnabled(false);
    ui.btnMicMute->show();
    // The microphone has its own volume, independent of the playback sound. Muting sets it to
    // zero, and the slider keeps the value for unmuting.
    m_recording->microphone()->setVolume(0.0f);
}

void MainWindow::onMicMuteClicked()
{
    logger()->logInfo(QStringLiteral("onMicMuteClicked"));
    ui.btnMicVoice->show();
    ui.MicVoiceSlider->setEnabled(true);
    ui.btnMicMute->hide();
    // The slider position becomes a factor, for instance 75 gives 0.75. Dividing by 100.0 matters:
    // integer division would turn every value below 100 into 0.
    m_recording->microphone()->setVolume(static_cast<float>(ui.MicVoiceSlider->value() / 100.0));
}

void MainWindow::onSliderMicVolumnChanged(int value)
{
    m_recording->microphone()->setVolume(static_cast<float>(value / 100.0));
}

// ---- picture -----------------------------------------------------------------------------

void MainWindow::onSliderBritnessValueChanged(int value)
{
    m_view->setBrightness(static_cast<float>(value / 100.0));
}

void MainWindow::onSliderContrastValueChanged(int value)
{
    m_view->setContrast(static_cast<float>(value / 100.0));
}

// ---- settings panel ----------------------------------------------------------------------

void MainWindow::onSettingClicked()
{
    if (ui.settingWidget->isVisible())
        ui.settingWidget->hide();
    else
        ui.settingWidget->show();
    // Runs on opening as well as closing, so a hotkey row left waiting does not swallow the next
    // key press after the panel is gone.
    m_hotkeys->clearWaits();
}

void MainWindow::onFolderClicked()
{
    logger()->logInfo(QStringLiteral("onFolderClicked"));
    showMaximized();

    QString start = settingString("exportDir");
    // With no folder stored yet, the dialog opens in the documents folder; value(0) gives an empty
    // string rather than failing if the platform reports none.
    if (start.isNull())
        start = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);

    const QString folder = QFileDialog::getExistingDirectory(this, tr("chooseOutputDir"), start,
                                                             QFileDialog::ShowDirsOnly);
    // Cancelling the dialog returns an empty string; the setting, the library and the label then
    // all keep the old folder.
    if (folder.isEmpty())
        return;
    AppSetting::setString("exportDir", folder.toUtf8().constData());
    m_mediaManager->startScan(folder);
    ui.lblDstPath->setText(folder);
}

void MainWindow::onExitClicked()
{
    logger()->logInfo(QStringLiteral("onExitClicked"));
    // Goes through closeEvent(), so leaving by this button stops the stream just as the window's
    // own close control does.
    close();
}

// ---- hotkeys -----------------------------------------------------------------------------

int MainWindow::hotkeyChangeResolution() const { return m_hotkeys->code(HotkeyEditor::ChangeMode); }
int MainWindow::hotkeyRecord() const { return m_hotkeys->code(HotkeyEditor::Record); }
int MainWindow::hotkeyCapture() const { return m_hotkeys->code(HotkeyEditor::Snapshot); }
// These clicks arm a row instead of running its action: the next accepted key in keyPressEvent()
// is assigned to the row that waits.
void MainWindow::onkeychangeResolutionClicked() { m_hotkeys->toggle(HotkeyEditor::ChangeMode); }
void MainWindow::onkeyrecordeClicked() { m_hotkeys->toggle(HotkeyEditor::Record); }
void MainWindow::onkeycaptureClicked() { m_hotkeys->toggle(HotkeyEditor::Snapshot); }

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const int k = event->key();
    if (k == Qt::Key_Escape) {
        showMaximized();
        logger()->logInfo(QStringLiteral("showMaximized"));
    }
    if (k < 48 || k > 90)
        return;

    // A waiting row takes the key; otherwise the key runs its action.
    const int waiting = m_hotkeys->waitingRow();
    if (waiting >= 0) {
        m_hotkeys->assign(HotkeyEditor::Row(waiting), k);
        return;
    }

    if (k == hotkeyChangeResolution()) {
        switch (m_capture->mode().index) {
        case 0:
            onFHD30Clicked();
            break;
        case 1:
            onHD60Clicked();
            break;
        default:
            onFHD60Clicked();
            break;
        }
    } else if (k == hotkeyCapture()) {
        onCaptureClicked();
    } else if (k == hotkeyRecord()) {
        onRecordClicked();
    } else if (k == m_hotkeys->code(HotkeyEditor::SaveReplay)) {
        saveReplay(event->modifiers() & Qt::ShiftModifier);
    }
}
