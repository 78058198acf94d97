// The application's single top-level window and the owner of every component: the capture
// thread while one exists, the video view, the microphone recorder, the gallery preview, the
// hotkey store and the timers. Main thread only; capture signals arrive queued.
#pragma once

#include "capture/MediaBlocks.h"
#include "mainwindow/ui_MainWindow.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>

class AudioVideoThread;
class EncodeThread;
class ExportFolderNotice;
class GalleryController;
class GalleryWidget;
class MicRecorder;
class MixpanelClient;
class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QSettings;
class QTimer;
class SrcMedia;
class SrcMediaManager;
class ZevViewer;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Ends the live picture: masks it, ignores further frames, asks the capture thread to
    // quit and stops a running recording. The thread object ends by itself.
    void stopStream();

    // Read-only views of the window's state, for the owner and for tests.
    AudioVideoThread* captureThread() const { return m_captureThread; }
    ZevViewer* videoView() const { return m_view; }
    MicRecorder* microphoneRecorder() const { return m_micRecorder; }
    int captureModeIndex() const { return m_modeIndex; }
    int captureWidth() const { return m_width; }
    int captureHeight() const { return m_height; }
    int captureFps() const { return m_fps; }
    bool isStreaming() const { return m_streaming; }
    bool isStreamStopped() const { return m_streamStopped; }
    QSize newestPictureSize() const
    {
        return m_newestPicture ? QSize(m_newestPicture->width, m_newestPicture->height) : QSize(0, 0);
    }
    // The newest picture shown (held: a snapshot converts it whatever the capture does).
    PictureRef newestPicture() const { return m_newestPicture; }
    QString videoDeviceName() const { return m_videoDeviceName; }
    QString audioDeviceName() const { return m_audioDeviceName; }
    int hotkeyChangeResolution() const { return m_keyChangeResolution; }
    int hotkeyRecord() const { return m_keyRecord; }
    int hotkeyCapture() const { return m_keyCapture; }
    bool isRecording() const { return m_recording; }
    bool isRecordStopping() const { return m_recordStopping; }
    EncodeThread* encodeThread() const { return m_encodeThread; }
    GalleryWidget* galleryPreview() const { return m_galleryPreview; }
    QList<SrcMedia*> mediaList() const;
    int currentMediaIndex() const;
    GalleryController* gallery() const { return m_gallery; }
    ExportFolderNotice* exportFolder() const { return m_exportFolder; }

    Ui_MainWindow ui;

public slots:
    void onState1Clicked();
    void onState2Clicked();
    void onState3Clicked();
    void onClosegalleryClicked();
    void onOpengalleryClicked();
    void onFHD60Clicked();
    void onFHD30Clicked();
    void onHD60Clicked();
    void onkeychangeResolutionClicked();
    void onkeyrecordeClicked();
    void onkeycaptureClicked();
    void onSettingClicked();
    void onExitClicked();
    void onRecordClicked();
    void onCaptureClicked();
    void onVoiceClicked();
    void onMuteClicked();
    void onMicVoiceClicked();
    void onMicMuteClicked();
    void onFolderClicked();
    void onGalleryOpenClicked();
    void onGalleryCloseClicked();
    void onSliderBritnessValueChanged(int value);
    void onSliderContrastValueChanged(int value);
    void onSliderMicVolumnChanged(int value);
    void onSliderVolumnChanged(int value);
    // A picture of the capture thread: shown, and kept as the snapshot's picture.
    void showPicture(PictureRef picture);
    // The capture thread's measured rate, for the mode's label; an infinite or undefined
    // rate leaves the label as it is.
    void showRate(double fps);
    void received_av_existed();
    void received_performance_low();
    // The running recording's disk refuses it: stops it as a forced stop does and tells the
    // user. Also called when a finished recording's final file could not be written.
    void received_write_failed(bool keptForRecovery = false, const QString& path = QString());
    void checkDeviceAndTryConnect();
    void tryConnectStream();
    void connectError();
    void replace_image();
    void detectDevices();
    void updateRecordingTime();
    void hideBtnHintCapture();
    void hideBtnHintRecord();
    void onMediaListRefreshed(QList<SrcMedia*> newList);
    void onThumbnailLoaded(void* media, QImage thumbnail);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One row of the hotkey table: its code, whether it waits for a key, its widgets.
    struct HotkeyRow {
        int* code;
        bool* waiting;
        const char* settingsKey;
        QPushButton* button;
        QLabel* badge;
    };

    void selectCaptureMode(int index);
    void toggleHotkeyRow(int row);
    void assignHotkey(int row, int key);
    void showHotkey(int row);
    void clearHotkeyWaits();
    HotkeyRow hotkeyRow(int row);
    void startRecording();
    // The stop steps shared by the user's stop and the two forced stops; the performance
    // warning keeps its own connection only when the stream was stopped.
    void stopRecording(bool forced, bool keepPerformanceLow);
    void fadeGalleryPreview();
    void showWriteFailure(bool keptForRecovery = false, const QString& path = QString());
    // A finished recording whose file is complete joins the library on top, like a snapshot.
    void publishRecording(EncodeThread* encoder);

    std::unique_ptr<MixpanelClient> m_mixpanel;
    AudioVideoThread* m_captureThread = nullptr;
    ZevViewer* m_view = nullptr;
    SrcMediaManager* m_mediaManager = nullptr;
    MicRecorder* m_micRecorder = nullptr;
    GalleryWidget* m_galleryPreview = nullptr;
    // The preview's and the gallery page's logic; a child of the window.
    GalleryController* m_gallery = nullptr;
    QSettings* m_hotkeyStore = nullptr;
    // Where saves go now, and the once-per-start message when that is not the chosen folder.
    ExportFolderNotice* m_exportFolder = nullptr;
    QTimer* m_introTimer = nullptr;
    QTimer* m_detectTimer = nullptr;
    int m_detectTicks = 0;

    QString m_videoDeviceName;
    QString m_audioDeviceName;

    int m_modeIndex = 1;
    int m_width = 1920;
    int m_height = 1080;
    int m_fps = 30;

    bool m_streaming = false;
    bool m_streamStopped = false;

    int m_keyChangeResolution = 0;
    int m_keyRecord = 0;
    int m_keyCapture = 0;
    bool m_waitChangeResolution = false;
    bool m_waitRecord = false;
    bool m_waitCapture = false;

    // Recording state.
    bool m_recording = false;
    bool m_recordStopping = false;
    EncodeThread* m_encodeThread = nullptr;
    bool m_recordingPublished = false; // m_encodeThread's file was handed to the library
    int m_recordingSerial = 0;         // counts recordings; tells a late report from a current one
    std::chrono::steady_clock::time_point m_recordStart;
    QString m_recordBase;
    QTimer* m_recordTick = nullptr;
    // Capture picture, capture sound, capture finished, encoder's performance warning.
    QMetaObject::Connection m_recordLinks[4];

    unsigned char* m_snapshotBuffer = nullptr; // the snapshot's BGRA conversion
    PictureRef m_newestPicture;
};
