// What the window tells the user without asking anything: the desktop notification of a
// finished recording (an in-window bar where the desktop shows none), the "Open folder"
// buttons of the settings panel and the gallery page, and the gallery's scanning sign. Main
// thread; a child of the window.
#pragma once

#include <QObject>

class DesktopNotifier;
class QLabel;
class QPushButton;
class QWidget;
class RecordingControl;
class SrcMediaManager;
class Ui_MainWindow;

class DesktopFeedback : public QObject {
    Q_OBJECT
public:
    // over: where bars lie (the central widget). Call before the first scan starts.
    DesktopFeedback(Ui_MainWindow& ui, QWidget* over, RecordingControl* recording, SrcMediaManager* media,
                    QObject* parent);

    DesktopNotifier* notifier() const { return m_notifier; }
    QPushButton* settingsOpenFolder() const { return m_settingsOpen; }
    QPushButton* galleryOpenFolder() const { return m_galleryOpen; }
    QLabel* scanningSign() const { return m_scanning; }

    // A finished recording the desktop did not show: a bar in the window instead.
    void showSavedBar(const QString& path);

private:
    QWidget* m_over;
    DesktopNotifier* m_notifier = nullptr;
    QPushButton* m_settingsOpen = nullptr;
    QPushButton* m_galleryOpen = nullptr;
    QLabel* m_scanning = nullptr;
};
