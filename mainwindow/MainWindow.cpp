#include "mainwindow/MainWindow.h"

#include "analytics/DebugLogger.h"
#include "analytics/MixpanelClient.h"
#include "app/Version.h"
#include "capture/AudioVideoThread.h"
#include "capture/DeviceDiscovery.h"
#include "capture/DeviceLogCapture.h"
#include "display/ZevViewer.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"
#include "recording/EncodeThread.h"
#include "recording/MicRecorder.h"
#include "settings/AppSetting.h"
#include "settings/Hotkeys.h"
#include "mainwindow/ExportFolderNotice.h"
#include "mainwindow/SaveFailureNotice.h"
#include "mainwindow/SaveNames.h"
#include "recording/RecordingRecovery.h"
#include "capture/FFmpegUtil.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct CaptureMode {
    int width;
    int height;
    int fps;
    const char* image; // stem of the button images: <stem>_on.png / <stem>_normal.png
};

// Index order is the one the change-mode hotkey and the frame slot rely on.
constexpr CaptureMode kModes[3] = {
    {1920, 1080, 60, "status3_FHD60"},
    {1920, 1080, 30, "status3_FHD30"},
    {1280, 720, 60, "status3_HD60"},
};

QString modeStyle(int index, bool selected)
{
    return QStringLiteral("background-color: transparent;border-image: url(:/images/")
        + QLatin1String(kModes[index].image)
        + (selected ? QStringLiteral("_on.png);") : QStringLiteral("_normal.png);"));
}

const QString kNormalKeyStyle = QStringLiteral("background:rgb(255, 255, 255);text-align: left;");
const QString kWaitingKeyStyle = QStringLiteral(
    "background:rgb(255, 255, 255);\ntext-align: left;\nborder-color: rgb(85, 170, 255);\n"
    "border-width : 2px;\n border-style: solid;");

DebugLogger* logger()
{
    return DebugLogger::instance();
}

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

    m_hotkeyStore = hotkeys::createStore();
    const HotkeyCodes codes = hotkeys::load(*m_hotkeyStore);
    m_keyChangeResolution = codes.changeResolution;
    m_keyRecord = codes.record;
    m_keyCapture = codes.capture;
    for (int row = 0; row < 3; ++row)
        showHotkey(row);

    ui.labelVersion->setText(QStringLiteral("Ver " ZEVRIN_VERSION));

    m_waitChangeResolution = m_waitRecord = m_waitCapture = false;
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

    m_micRecorder = new MicRecorder();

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

    m_modeIndex = 1;
    m_width = kModes[1].width;
    m_height = kModes[1].height;
    m_fps = kModes[1].fps;
    ui.btnFHD30->setStyleSheet(modeStyle(1, true));

    m_snapshotBuffer = new unsigned char[1920 * 1080 * 4];
    m_streaming = m_streamStopped = m_recording = false;
    (void)devicelog::endCapture(); // no device listing runs: FFmpeg's log is not collected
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

    m_view = new ZevViewer(ui.glHolder, 2);
    ui.glHolderLayout->addWidget(m_view);

    avformat_network_init();
    logger()->logDebug(QStringLiteral("avformat_network_init"));
    avdevice_register_all();
    logger()->logDebug(QStringLiteral("avdevice_register_all"));

    SrcThumbnailLoader::startup();
    SrcThumbnailLoader::connectThumbnailLoaded(this, SLOT(onThumbnailLoaded(void*, QImage)));
    logger()->logDebug(QStringLiteral("SrcThumbnailLoader::startup()"));

    m_mediaManager = SrcMediaManager::instance();
    m_mediaManager->startScan(exportFolder);
    connect(m_mediaManager, SIGNAL(sigMediaListRefreshed(QList<SrcMedia*>)), this,
            SLOT(onMediaListRefreshed(QList<SrcMedia*>)));
    logger()->logDebug(QStringLiteral("MainWindow constructor ok"));
}

MainWindow::~MainWindow()
{
    logger()->logInfo(QStringLiteral("app close"));
    logger()->setClient(nullptr);
    // A capture thread still winding down is waited for, so that it never outlives the
    // window it hands its pictures to and is never destroyed while running.
    if (m_captureThread) {
        AudioVideoThread::requestQuit();
        if (m_captureThread->wait(10000))
            delete m_captureThread;
        else
            qDebug() << "capture thread did not finish in time";
        m_captureThread = nullptr;
    }
    // A recording still running or finishing its file is completed before the window goes.
    if (m_recording && !m_recordStopping)
        stopRecording(true, true);
    if (m_encodeThread) {
        if (m_encodeThread->wait(30000))
            delete m_encodeThread;
        else
            qDebug() << "encode thread did not finish in time";
        m_encodeThread = nullptr;
    }
    delete m_micRecorder;
    delete m_hotkeyStore;
    delete[] m_snapshotBuffer;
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

void MainWindow::onState3Clicked()
{
    logger()->logInfo(QStringLiteral("onState3Clicked"));
    ui.widget_menu->setCurrentIndex(0);
}

// ---- gallery -----------------------------------------------------------------------------

void MainWindow::onClosegalleryClicked()
{
    ui.widget_menu->setCurrentIndex(2);
}

void MainWindow::onOpengalleryClicked()
{
    ui.widget_menu->setCurrentIndex(3);
    ui.galleryDstPath->setText(ui.lblDstPath->text());
    m_gallery->openGalleryPage();
}

QList<SrcMedia*> MainWindow::mediaList() const
{
    return m_gallery->mediaList();
}

int MainWindow::currentMediaIndex() const
{
    return m_gallery->currentIndex();
}

void MainWindow::onGalleryOpenClicked()
{
    m_gallery->onGalleryOpenClicked();
}

void MainWindow::onGalleryCloseClicked()
{
    m_gallery->onGalleryCloseClicked();
}

void MainWindow::onMediaListRefreshed(QList<SrcMedia*> newList)
{
    m_gallery->onMediaListRefreshed(newList);
}

void MainWindow::onThumbnailLoaded(void* media, QImage thumbnail)
{
    m_gallery->onThumbnailLoaded(media, thumbnail);
}

// ---- recording ---------------------------------------------------------------------------

void MainWindow::onRecordClicked()
{
    if (!m_streaming || m_streamStopped)
        return;
    if (!m_recording)
        startRecording();
    else if (!m_recordStopping)
        stopRecording(false, false);
}

void MainWindow::startRecording()
{
    // The previous recording's encoder may still be mixing and muxing into the shared
    // temporary files; a new one starts only once it has finished.
    if (m_encodeThread && !m_encodeThread->isFinished()) {
        qDebug() << "previous recording still finishing";
        return;
    }
    // Its finished() may still be queued behind this click: publish its file before it goes.
    if (m_encodeThread)
        publishRecording(m_encodeThread);
    delete m_encodeThread;
    m_encodeThread = nullptr;

    QJsonObject info;
    info.insert(QStringLiteral("FPS"), QString::number(m_fps));
    info.insert(QStringLiteral("resolution"), QString::number(m_height));
    logger()->logInfoEvent(QStringLiteral("Record start"), info);

    m_recordStart = std::chrono::steady_clock::now();
    const QString path = nextSavePath(m_exportFolder->folder(), QStringLiteral(".mp4"));
    m_recordBase = path.left(path.size() - 4);

    removeRecordingLeftovers();
    m_encodeThread = new EncodeThread(m_width, m_height, m_fps, m_recordBase);
    m_micRecorder->setMixer(m_encodeThread->microphoneMixer());
    m_recordingPublished = false;
    // finished() is emitted on the encode thread and arrives queued, after the file is complete.
    connect(m_encodeThread, &QThread::finished, this, [this, encoder = m_encodeThread] {
        if (encoder == m_encodeThread)
            publishRecording(encoder);
    });
    // Kept past the stop: the final file is written after it, and its failure is reported
    // too. A report that arrives once a newer recording runs concerns the older one only.
    const int serial = ++m_recordingSerial;
    connect(m_encodeThread, &EncodeThread::write_failed, this, [this, serial, path](bool keptForRecovery) {
        if (serial == m_recordingSerial)
            received_write_failed(keptForRecovery, path);
        else
            showWriteFailure(keptForRecovery, path);
    });

    // The encode thread takes each picture and block on the capture thread, right after it
    // was made: queued through a busy main thread they would arrive late and bunched. Its
    // slots only keep the reference under their own locks and wake the encoder.
    {
        // Under the hold the capture thread numbers and hands out nothing: the first picture
        // and sound block the encoder receives are both number 1 of the restarted counters,
        // never one numbered just before (that picture's late number made the file skip
        // everything after it).
        const auto numbering = AudioVideoThread::holdNumbering();
        m_recordLinks[0] = connect(m_captureThread, &AudioVideoThread::pictureReady, m_encodeThread,
                                   &EncodeThread::addPicture, Qt::DirectConnection);
        m_recordLinks[1] = connect(m_captureThread, &AudioVideoThread::soundReady, m_encodeThread,
                                   &EncodeThread::addSoundBlock, Qt::DirectConnection);
        m_recordLinks[2] = connect(m_captureThread, &QThread::finished, m_encodeThread,
                                   &EncodeThread::received_av_existed);
        m_recordLinks[3] = connect(m_encodeThread, &EncodeThread::performance_low, this,
                                   &MainWindow::received_performance_low);
        AudioVideoThread::resetCounters();
    }
    m_view->resetCounters();
    m_micRecorder->start();
    m_encodeThread->start(QThread::InheritPriority);

    ui.btnHintRecord->show();
    ui.btnState2_record->show();
    m_recording = true;

    m_recordTick = new QTimer(this);
    connect(m_recordTick, SIGNAL(timeout()), this, SLOT(updateRecordingTime()));
    m_recordTick->start(1000);
}

void MainWindow::stopRecording(bool forced, bool keepPerformanceLow)
{
    m_recordStopping = true;
    if (!forced)
        logger()->logInfo(QStringLiteral("Record stop"));
    // The microphone's last captured sound reaches the mix before the encoder stops.
    m_micRecorder->stop();
    m_encodeThread->received_av_existed();
    {
        // Once disconnected under the hold, no hand-over to the encoder is still in progress
        // on the capture thread.
        const auto numbering = AudioVideoThread::holdNumbering();
        for (int i = 0; i < 4; ++i) {
            if (i == 3 && keepPerformanceLow)
                continue;
            disconnect(m_recordLinks[i]);
        }
    }
    if (m_recordTick) {
        m_recordTick->stop();
        m_recordTick->deleteLater();
        m_recordTick = nullptr;
    }
    auto* endTimer = new QTimer(this);
    endTimer->setSingleShot(true);
    connect(endTimer, SIGNAL(timeout()), this, SLOT(hideBtnHintRecord()));
    connect(endTimer, &QTimer::timeout, endTimer, &QObject::deleteLater);
    endTimer->start(forced ? 2000 : 3000);
}

void MainWindow::publishRecording(EncodeThread* encoder)
{
    if (m_recordingPublished || encoder != m_encodeThread || !encoder->isFinished())
        return;
    m_recordingPublished = true;
    const QString path = encoder->finalPath();
    // When muxing failed, the picture-only piece may have been kept under the recording's
    // name: it is in the folder like any other recording, so the library lists it too.
    const bool complete = encoder->muxResult() == 0 || encoder->keptTemporaries();
    if (!complete || !QFileInfo(path).isFile()) {
        qDebug() << "recording not added to the library: mux" << encoder->muxResult() << path;
        return;
    }
    m_mediaManager->addMedia(path);
}

void MainWindow::received_performance_low()
{
    qDebug() << "MainWindow::received_performance_low";
    if (!m_recording || m_recordStopping)
        return;
    stopRecording(true, false);
    QMessageBox::warning(nullptr, QString(),
                         QStringLiteral("系統效能不足導致錄影中止，請將關閉系統其他程式或更換較高等級電腦"),
                         QMessageBox::Ok);
}

void MainWindow::received_write_failed(bool keptForRecovery, const QString& path)
{
    qDebug() << "MainWindow::received_write_failed";
    // Like the performance warning, with every connection cut: the capture goes on and only
    // the recording ends. What reached the disk is finished by the encode thread.
    if (m_recording && !m_recordStopping)
        stopRecording(true, false);
    showWriteFailure(keptForRecovery, path);
}

void MainWindow::showWriteFailure(bool keptForRecovery, const QString& path)
{
    // Only the final file failed (its folder gone or closed): the user learns where the
    // recording waits. Otherwise the disk refused the recording itself.
    const QString text = keptForRecovery ? SaveFailureNotice::recordingKeptText(path)
                                         : tr("磁碟空間不足或無法寫入，錄影已停止");
    QMessageBox::warning(nullptr, QString(), text, QMessageBox::Ok);
}

void MainWindow::updateRecordingTime()
{
    using namespace std::chrono;
    const qint64 ms = duration_cast<milliseconds>(steady_clock::now() - m_recordStart).count() + 500;
    const qint64 s = ms / 1000;
    const QString sign = QString::asprintf("Rec %02d:%02d:%02d", int(ms / 3600000), int((ms / 60000) % 60), int(s % 60));
    ui.btnHintRecord->setText(sign);
    ui.btnState2_record->setText(sign);
    if ((s <= 9 || m_height == 1080) && m_encodeThread) {
        const double current = m_encodeThread->currentFps();
        QJsonObject info;
        info.insert(QStringLiteral("FPS"), QString::number(m_fps));
        info.insert(QStringLiteral("resolution"), QString::number(m_height));
        info.insert(QStringLiteral("current FPS"), QString::number(current, 'g', 6));
        if (m_fps * 0.9 > current)
            logger()->logWarningEvent(QStringLiteral("performance_low"), info);
        else
            logger()->logInfoEvent(QStringLiteral("FPS info"), info);
    }
    qDebug() << s;
}

void MainWindow::hideBtnHintRecord()
{
    ui.btnHintRecord->hide();
    ui.btnHintRecord->setText(QStringLiteral("Rec 00:00:00"));
    ui.btnState2_record->hide();
    ui.btnState2_record->setText(QStringLiteral("Rec 00:00:00"));
    fadeGalleryPreview();
    m_recording = false;
    m_recordStopping = false;
}

void MainWindow::fadeGalleryPreview()
{
    m_galleryPreview->show();
    auto* effect = new QGraphicsOpacityEffect(this);
    m_galleryPreview->setGraphicsEffect(effect);
    // Parented to the effect, so that a window closed mid-fade takes the animation with it.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(10000);
    fade->setStartValue(1);
    fade->setEndValue(0);
    fade->setEasingCurve(QEasingCurve::OutBack);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- snapshot ----------------------------------------------------------------------------

void MainWindow::onCaptureClicked()
{
    if (!m_streaming || m_streamStopped)
        return;
    logger()->logInfo(QStringLiteral("onCaptureClicked"));

    const QString path = nextSavePath(m_exportFolder->folder(), QStringLiteral(".jpg"));

    // The newest picture, held: the capture thread cannot rewrite it while it is converted.
    // Its own size, not the capture mode's: the two differ when a device delivers another
    // size, and the conversion must stay inside both buffers.
    const PictureRef picture = m_newestPicture;
    const int width = picture ? picture->width : 0;
    const int height = picture ? picture->height : 0;
    bool saved = false;
    if (picture && width > 0 && height > 0 && width * height <= 1920 * 1080) {
        ff::SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                                SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (scaler) {
            uint8_t* dstData[4] = {};
            int dstLines[4] = {};
            av_image_fill_arrays(dstData, dstLines, m_snapshotBuffer, AV_PIX_FMT_BGRA, width, height, 1);
            uint8_t* srcData[4] = {};
            int srcLines[4] = {};
            av_image_fill_arrays(srcData, srcLines, picture->data, AV_PIX_FMT_YUV420P, width, height, 1);
            sws_scale(scaler.get(), srcData, srcLines, 0, height, dstData, dstLines);
            const QImage image(m_snapshotBuffer, width, height, QImage::Format_ARGB32);
            saved = image.save(path, nullptr, -1);
            if (!saved) {
                qDebug() << "snapshot: cannot save" << path;
                // The name was free when chosen: whatever a failed write left there is a cut
                // JPEG that the next scan of the folder would list.
                if (QFileInfo(path).isFile())
                    QFile::remove(path);
            }
        } else {
            qDebug() << "snapshot: no scaler for" << width << "x" << height;
        }
    } else {
        qDebug() << "snapshot: no picture of a usable size" << width << "x" << height;
    }

    // Only a saved file pops the preview strip up and joins the library: a failed save would
    // show a placeholder for nothing and open nothing. Its user is told instead.
    if (saved)
        fadeGalleryPreview();
    else
        SaveFailureNotice::snapshotNotSaved(path, this);

    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, SIGNAL(timeout()), this, SLOT(hideBtnHintCapture()));
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(2000);

    if (saved)
        m_mediaManager->addMedia(path);
}

void MainWindow::hideBtnHintCapture() {}

// ---- connection life cycle ---------------------------------------------------------------

void MainWindow::replace_image()
{
    ui.introtextWidget->show();
    ui.centralwidget->setStyleSheet(QStringLiteral(
        "#centralwidget{border-image: url(:/images/intro_defined_text.png) 0 0 0 0 stretch stretch;}"));
}

void MainWindow::checkDeviceAndTryConnect()
{
    if (m_detectTicks % 3 == 0)
        logger()->logDebug(QStringLiteral("app still alive"));
    ++m_detectTicks;

    // A thread that is still finishing counts as connected: only one exists at a time.
    if (m_captureThread)
        return;

    detectDevices();
    if (m_videoDeviceName != QLatin1String("dummy") || m_audioDeviceName != QLatin1String("dummy")) {
        logger()->logInfo(QStringLiteral("try connect"));
        tryConnectStream();
        return;
    }

    stopStream();
    ui.glHolder->hide();
    ui.widget_menu->hide();
    ui.glMask->hide();
    ui.introtextWidget->show();
}

void MainWindow::detectDevices()
{
    const CaptureDeviceNames names = listCaptureDevices();
    m_videoDeviceName = names.video;
    m_audioDeviceName = names.audio;
}

void MainWindow::tryConnectStream()
{
    if (m_captureThread) {
        logger()->logInfo(QStringLiteral("allready connect but try connect again"));
        return;
    }

    // The switch's own state, not on-screen visibility: the menu page holding btnMute is
    // hidden whenever another side panel page is shown.
    const bool muted = !ui.btnMute->isHidden();
    m_captureThread = new AudioVideoThread(m_videoDeviceName, m_audioDeviceName, m_width, m_height, m_fps, muted);
    logger()->logInfo(QStringLiteral("new AudioVideoThread"));
    m_streamStopped = false;

    connect(m_captureThread, &AudioVideoThread::pictureReady, this, &MainWindow::showPicture);
    connect(m_captureThread, &AudioVideoThread::rateMeasured, this, &MainWindow::showRate);
    connect(m_captureThread, &QThread::finished, this, &MainWindow::received_av_existed);
    connect(m_captureThread, &AudioVideoThread::audiovideofailed, this, &MainWindow::connectError);

    m_captureThread->start(QThread::TimeCriticalPriority);
    logger()->logInfo(QStringLiteral("AudioVideoThread started"));
}

void MainWindow::received_av_existed()
{
    if (m_captureThread)
        m_captureThread->deleteLater();
    m_streaming = false;
    m_captureThread = nullptr;
    // A snapshot takes the pictures of the running connection only.
    m_newestPicture.reset();
}

void MainWindow::connectError()
{
    if (m_captureThread)
        qDebug() << "capture failed, stage" << m_captureThread->errorType << "code" << m_captureThread->errorValue;
    stopStream();
    showMaximized();
}

void MainWindow::showPicture(PictureRef picture)
{
    if (m_streamStopped || !picture)
        return;

    ui.widget_menu->show();

    m_newestPicture = picture;
    m_view->setFrame(std::move(picture), m_modeIndex == 0);

    m_streaming = true;
    m_view->setActive(true);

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
    const QString text = m_modeIndex == 2 ? QString::asprintf("  HD %.2f fps", fps)
                                          : QString::asprintf("  FHD %.2f fps", fps);
    ui.btnState2_fps->setText(text);
    ui.btnState3_fps->setText(text);
}

void MainWindow::stopStream()
{
    if (m_streaming)
        ui.glMask->show();
    else
        ui.glMask->hide();
    m_streamStopped = true;
    m_view->setActive(false);
    AudioVideoThread::requestQuit();
    if (m_recording && !m_recordStopping)
        stopRecording(true, true);
}

// ---- window events -----------------------------------------------------------------------

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    (void)event;
    showFullScreen();
    logger()->logInfo(QStringLiteral("showFullScreen"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    (void)event;
    stopStream();
    SrcThumbnailLoader::requestStop();
}

// ---- capture modes -----------------------------------------------------------------------

void MainWindow::selectCaptureMode(int index)
{
    if (!m_streaming || m_streamStopped || m_modeIndex == index)
        return;
    m_modeIndex = index;
    m_width = kModes[index].width;
    m_height = kModes[index].height;
    m_fps = kModes[index].fps;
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
    EncodeThread::setVolume(0.0f);
    AudioVideoThread::setVolume(0);
}

void MainWindow::onMuteClicked()
{
    logger()->logInfo(QStringLiteral("onMuteClicked"));
    ui.btnVoice->show();
    ui.VoiceSlider->setEnabled(true);
    ui.btnMute->hide();
    const int value = ui.VoiceSlider->value();
    EncodeThread::setVolume(static_cast<float>(value) * 0.0078125f);
    AudioVideoThread::setVolume(value);
}

void MainWindow::onSliderVolumnChanged(int value)
{
    AudioVideoThread::setVolume(value);
    EncodeThread::setVolume(static_cast<float>(value) * 0.0078125f);
}

void MainWindow::onMicVoiceClicked()
{
    logger()->logInfo(QStringLiteral("onMicVoiceClicked"));
    ui.btnMicVoice->hide();
    ui.MicVoiceSlider->setEnabled(false);
    ui.btnMicMute->show();
    m_micRecorder->setVolume(0.0f);
}

void MainWindow::onMicMuteClicked()
{
    logger()->logInfo(QStringLiteral("onMicMuteClicked"));
    ui.btnMicVoice->show();
    ui.MicVoiceSlider->setEnabled(true);
    ui.btnMicMute->hide();
    m_micRecorder->setVolume(static_cast<float>(ui.MicVoiceSlider->value() / 100.0));
}

void MainWindow::onSliderMicVolumnChanged(int value)
{
    m_micRecorder->setVolume(static_cast<float>(value / 100.0));
}

// ---- picture -----------------------------------------------------------------------------

void MainWindow::onSliderBritnessValueChanged(int value)
{
    m_view->brightness = static_cast<float>(value / 100.0);
}

void MainWindow::onSliderContrastValueChanged(int value)
{
    m_view->contrast = static_cast<float>(value / 100.0);
}

// ---- settings panel ----------------------------------------------------------------------

void MainWindow::onSettingClicked()
{
    if (ui.settingWidget->isVisible())
        ui.settingWidget->hide();
    else
        ui.settingWidget->show();
    clearHotkeyWaits();
}

void MainWindow::onFolderClicked()
{
    logger()->logInfo(QStringLiteral("onFolderClicked"));
    showMaximized();

    QString start = settingString("exportDir");
    if (start.isNull())
        start = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);

    const QString folder = QFileDialog::getExistingDirectory(this, tr("chooseOutputDir"), start,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    AppSetting::setString("exportDir", folder.toUtf8().constData());
    m_mediaManager->startScan(folder);
    ui.lblDstPath->setText(folder);
}

void MainWindow::onExitClicked()
{
    logger()->logInfo(QStringLiteral("onExitClicked"));
    close();
}

// ---- hotkeys -----------------------------------------------------------------------------

MainWindow::HotkeyRow MainWindow::hotkeyRow(int row)
{
    switch (row) {
    case 0:
        return {&m_keyChangeResolution, &m_waitChangeResolution, hotkeys::kChangeResolution,
                ui.btn_key_changeResolution, ui.label_changeResolution};
    case 1:
        return {&m_keyRecord, &m_waitRecord, hotkeys::kRecord, ui.btn_key_recorde, ui.label_recorde};
    default:
        return {&m_keyCapture, &m_waitCapture, hotkeys::kCapture, ui.btn_key_capture, ui.label_capture};
    }
}

void MainWindow::showHotkey(int row)
{
    HotkeyRow r = hotkeyRow(row);
    // The character whose code is the low byte of the stored value.
    const QString text = QString(QChar(static_cast<ushort>(*r.code & 0xff)));
    r.button->setText(text);
    r.badge->setText(text);
}

void MainWindow::clearHotkeyWaits()
{
    for (int row = 0; row < 3; ++row) {
        HotkeyRow r = hotkeyRow(row);
        *r.waiting = false;
        r.button->setStyleSheet(kNormalKeyStyle);
    }
}

void MainWindow::toggleHotkeyRow(int row)
{
    for (int other = 0; other < 3; ++other) {
        HotkeyRow r = hotkeyRow(other);
        if (other == row) {
            *r.waiting = !*r.waiting;
            r.button->setStyleSheet(*r.waiting ? kWaitingKeyStyle : kNormalKeyStyle);
        } else {
            *r.waiting = false;
            r.button->setStyleSheet(kNormalKeyStyle);
        }
    }
}

void MainWindow::onkeychangeResolutionClicked()
{
    toggleHotkeyRow(0);
}

void MainWindow::onkeyrecordeClicked()
{
    toggleHotkeyRow(1);
}

void MainWindow::onkeycaptureClicked()
{
    toggleHotkeyRow(2);
}

void MainWindow::assignHotkey(int row, int key)
{
    HotkeyRow r = hotkeyRow(row);
    const HotkeyRow a = hotkeyRow((row + 1) % 3);
    const HotkeyRow b = hotkeyRow((row + 2) % 3);
    // A key already taken by another action is refused; the old key is written again.
    if (key != *a.code && key != *b.code)
        *r.code = key;
    m_hotkeyStore->setValue(QString::fromLatin1(r.settingsKey), *r.code);
    showHotkey(row);
    *r.waiting = false;
    r.button->setStyleSheet(kNormalKeyStyle);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const int k = event->key();
    if (k == Qt::Key_Escape) {
        showMaximized();
        logger()->logInfo(QStringLiteral("showMaximized"));
    }
    if (k < 48 || k > 90)
        return;

    if (m_waitChangeResolution) {
        assignHotkey(0, k);
        return;
    }
    if (m_waitRecord) {
        assignHotkey(1, k);
        return;
    }
    if (m_waitCapture) {
        assignHotkey(2, k);
        return;
    }

    if (k == m_keyChangeResolution) {
        switch (m_modeIndex) {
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
    } else if (k == m_keyCapture) {
        onCaptureClicked();
    } else if (k == m_keyRecord) {
        onRecordClicked();
    }
}
