// The record button's and the record signs' states, from a press to the final file: starts
// and stops the window's recording session, shows "Saving…" until the final file is there and
// then the saved state, and keeps a press made while the last file is still being saved, to
// carry it out the moment that file is final. Main thread; a child of the window, which owns
// the session and the two signs (the menu page's and the compact bar's).
#pragma once

#include "recording/RecordingSession.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QPushButton;
class QWidget;

class RecordingControl : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,      // no sign
        Recording, // "Rec hh:mm:ss", counting
        Saving,    // stopped; the final file is being made
        Saved,     // the file is final; the sign says so until the stop's end state is over
    };

    // start: the window's start of the session with the live mode and a fresh name, false
    // when the session refused. window: the parent of the messages.
    RecordingControl(RecordingSession* session, QPushButton* menuSign, QPushButton* barSign,
                     std::function<bool()> start, QWidget* window);

    // A press of the record button or key while the picture is live: starts, stops, or (while
    // the last file is still being saved) is kept for when it is final; a second press while
    // saving takes the kept one back.
    void press();
    // The stop steps of the session, then "Saving…"; the end state lasts 3 s after a user stop,
    // 2 s after a forced one.
    void stop(RecordingSession::StopReason reason);
    // The next forced stop comes from a change of the capture mode: its end state says that
    // the recording was stopped and saved.
    void noteModeChange() { m_modeChange = true; }
    // The one-second tick: the running time on both signs and the session's rate report.
    void tick();
    // The end of the stop's on-screen state: the signs go once the file is final.
    void endOnScreenState();

    State state() const { return m_state; }
    bool startQueued() const { return m_startQueued; }
    // From a stop until its on-screen end state is over (saving, then saved).
    bool isStopping() const { return m_state == State::Saving || m_state == State::Saved; }

    // The texts of the states, in the user's language.
    static QString savingText();
    static QString stillSavingText();
    static QString savedText();
    static QString modeChangedText();
    static QString noTempFolderText(const QString& why);

signals:
    // A recording's final MP4 is complete in the export folder at path.
    void recordingSaved(const QString& path);
    // The signs are gone after a stop (the window shows the gallery preview then).
    void onScreenEnded();

private:
    void startNow();
    void fileFinal(int run);
    // The red dot only while recording: a saved sign with it reads as still recording.
    void setSigns(const QString& text, bool shown, bool recordingDot = false);

    RecordingSession* m_session;
    QPushButton* m_signs[2];
    std::function<bool()> m_start;
    QWidget* m_window;
    QTimer m_tick;
    QTimer m_endTimer;
    State m_state = State::Idle;
    bool m_startQueued = false;
    bool m_endStateOver = false; // the end timer ran out while the file was still being made
    bool m_modeChange = false;
    bool m_savedThisRun = false;
    int m_run = 0; // counts recordings: a late report of an older one changes nothing
    QString m_stoppedText;
    QIcon m_dot; // the signs' own icon, from the form
};
