// The instant replay's widgets in the window: the "Instant replay" switch, its seconds and the
// early start of recordings in the settings panel, the "Save replay" key row there, the menu's button
// with its key badge, the replay sign on the compact bar while the ring runs, and the short
// notices of a save. Made into the window's own layouts at start; main thread; a child of the
// window, whose widget tree owns the widgets. The switches write the general store and steer
// the replay session (borrowed; the window owns it and outlives this object's use of it).
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class ReplaySession;
class Ui_MainWindow;
namespace ReplayClip {
struct Result;
}

class ReplayControls : public QObject {
    Q_OBJECT
public:
    // How long a notice of a save stays on the picture.
    static constexpr int kNoticeMs = 3000;

    // Shows the stored settings and gives them to session, then follows its state.
    ReplayControls(Ui_MainWindow& ui, ReplaySession* session, QWidget* window);

    // The settings panel's key button and the menu's badge of the "Save replay" shortcut.
    QPushButton* keyButton() const { return m_keyButton; }
    QLabel* keyBadge() const { return m_keyBadge; }
    QPushButton* saveButton() const { return m_saveButton; }
    QWidget* sign() const { return m_sign; }
    QCheckBox* replaySwitch() const { return m_switch; }
    QSpinBox* secondsBox() const { return m_seconds; }
    QCheckBox* earlyStartSwitch() const { return m_earlyStart; }
    QLabel* notice() const { return m_notice; }

    // The ring runs: the sign shows and the menu's button saves.
    void setRunning(bool running);

    // The notices, in the user's language.
    void tellSaved(qint64 durationMs);
    void tellNothingToSave(bool sinceLastSave);
    void tellSwitchedOff();
    // A warning box, posted so that the key press that failed returns first.
    void tellFailed(const ReplayClip::Result& result);
    static QString savedText(qint64 durationMs);
    static QString nothingText(bool sinceLastSave);
    static QString switchedOffText();
    // A failed save is a warning, as a recording's failure is: the folder (missing, not
    // writable) or the disk (full) refused the clip.
    static QString failedText(const QString& path, bool folderRefused);

signals:
    // The menu's button; wholeWindow while Shift is held.
    void saveClicked(bool wholeWindow);
    void enabledChanged(bool on);
    void secondsChanged(int seconds);

private:
    void showNotice(const QString& text);

    QPushButton* m_keyButton = nullptr;
    QLabel* m_keyBadge = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_sign = nullptr;
    QCheckBox* m_switch = nullptr;
    QSpinBox* m_seconds = nullptr;
    QCheckBox* m_earlyStart = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_noticeTimer = nullptr;
};
