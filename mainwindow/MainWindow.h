// The application's single top-level window: maps the capture and recording sessions' state
// to its widgets and its controls to their operations. It owns the two sessions, the snapshot
// saver, the video view, the gallery preview, the hotkey store and the timers. Main thread
// only; the sessions' signals arrive on it.
#pragma once

#include "capture/MediaBlocks.h"
#include "mainwindow/ui_MainWindow.h"

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QSize>
#include <QString>

#include <memory>

class AudioVideoThread;
class CaptureSession;
class EncodeThread;
class ExportFolderNotice;
class GalleryController;
class GalleryWidget;
class HotkeyEditor;
class MicRecorder;
class MixpanelClient;
class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class RecordingControl;
class RecordingSession;
class ScreenSaverInhibitor;
class SnapshotSaver;
class SrcMedia;
class SrcMediaManager;
class LiveView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Ends the live picture: masks it, ignores further frames, asks the capture thread to
    // quit and stops a running recording. The thread object ends by itself.
    void stopStream();

    // Read-only views of the window's state, for the owner and for tests.
    AudioVideoThread* captureThread() const;
    LiveView* videoView() const { return m_view; }
    MicRecorder* microphoneRecorder() const;
    int captureModeIndex() const;
    int captureWidth() const;
    int captureHeight() const;
    int captureFps() const;
    bool isStreaming() const { return m_streaming; }
    bool isStreamStopped() const { return m_streamStopped; }
    QSize newestPictureSize() const
    {
        return m_newestPicture ? QSize(m_newestPicture->width, m_newestPicture->height) : QSize(0, 0);
    }
    // The newest picture shown (held: a snapshot converts it whatever the capture does).
    PictureRef newestPicture() const { return m_newestPicture; }
    QString videoDeviceName() const;
    QString audioDeviceName() const;
    int hotkeyChangeResolution() const;
    int hotkeyRecord() const;
    int hotkeyCapture() const;
    bool isRecording() const;
    bool isRecordStopping() const;
    EncodeThread* encodeThread() const;
    GalleryWidget* galleryPreview() const { return m_galleryPreview; }
    QList<SrcMedia*> mediaList() const;
    int currentMediaIndex() const;
    GalleryController* gallery() const { return m_gallery; }
    ExportFolderNotice* exportFolder() const { return m_exportFolder; }
    CaptureSession* captureSession() const { return m_capture.get(); }
    RecordingSession* recordingSession() const { return m_recording.get(); }
    ScreenSaverInhibitor* screenSaver() const { return m_screenSaver; }
    // The record button's states; its recordingSaved(path) says when a final file is there.
    RecordingControl* recordingControl() const { return m_recordControl; }
    // Snapshots clicked whose file is not written (or failed) yet.
    int pendingSnapshots() const;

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
    void selectCaptureMode(int index);
    bool startRecording();
    // The stop steps shared by the user's stop and the two forced stops; the performance
    // warning keeps its own connection only when the stream was stopped.
    void stopRecording(bool forced, bool keepPerformanceLow);
    void fadeGalleryPreview();
    void showWriteFailure(bool keptForRecovery = false, const QString& path = QString());
    void snapshotFinished(bool saved, const QString& path);
    // The screen saver stays off while the picture is live or a recording runs.
    void updateScreenSaver();

    std::unique_ptr<MixpanelClient> m_mixpanel;
    // Destroyed in this order before the widgets: the capture thread ends first, then a
    // recording still running is finished.
    std::unique_ptr<RecordingSession> m_recording;
    std::unique_ptr<CaptureSession> m_capture;
    SnapshotSaver* m_snapshots = nullptr; // child of the window
    LiveView* m_view = nullptr;
    SrcMediaManager* m_mediaManager = nullptr;
    GalleryWidget* m_galleryPreview = nullptr;
    // The preview's and the gallery page's logic; a child of the window.
    GalleryController* m_gallery = nullptr;
    std::unique_ptr<HotkeyEditor> m_hotkeys;
    // Where saves go now, and the once-per-start message when that is not the chosen folder.
    ExportFolderNotice* m_exportFolder = nullptr;
    QTimer* m_introTimer = nullptr;
    QTimer* m_detectTimer = nullptr;
    int m_detectTicks = 0;

    bool m_streaming = false;
    bool m_streamStopped = false;

    QTimer* m_recordTick = nullptr;
    ScreenSaverInhibitor* m_screenSaver = nullptr; // child of the window
    RecordingControl* m_recordControl = nullptr; // child of the window
    PictureRef m_newestPicture;
};
