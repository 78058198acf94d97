#include "mainwindow/RecordingControl.h"

#include "recording/EncodeThread.h"
#include "recording/TempFolder.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kIdleText = QStringLiteral("Rec 00:00:00");
}

RecordingControl::RecordingControl(RecordingSession* session, QPushButton* menuSign, QPushButton* barSign,
                                   std::function<bool()> start, QWidget* window)
    : QObject(window), m_session(session), m_signs{menuSign, barSign}, m_start(std::move(start)), m_window(window)
{
    m_dot = menuSign->icon();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &RecordingControl::tick);
    m_endTimer.setSingleShot(true);
    connect(&m_endTimer, &QTimer::timeout, this, [this] {
        m_endStateOver = true;
        endOnScreenState();
    });
    connect(m_session, &RecordingSession::saved, this, [this](const QString& path) {
        m_savedThisRun = true;
        emit recordingSaved(path);
    });
}

QString RecordingControl::savingText() { return tr("Saving…"); }
QString RecordingControl::stillSavingText() { return tr("Still saving the last recording…"); }
QString RecordingControl::savedText() { return tr("Saved"); }
QString RecordingControl::modeChangedText() { return tr("The capture mode changed: the recording was stopped and saved"); }
QString RecordingControl::noTempFolderText(const QString& why)
{
    return tr("Nothing can be recorded: no folder takes the recording's temporary files (%1)").arg(why);
}

void RecordingControl::setSigns(const QString& text, bool shown, bool recordingDot)
{
    for (QPushButton* sign : m_signs) {
        sign->setText(text);
        // A screen reader reads what the sign says (the time, saving, saved), not a fixed label.
        sign->setAccessibleName(text);
        sign->setIcon(recordingDot || !shown ? m_dot : QIcon());
        sign->setVisible(shown);
    }
}

void RecordingControl::press()
{
    switch (m_state) {
    case State::Idle:
    case State::Saved:
        startNow();
        break;
    case State::Recording:
        stop(RecordingSession::StopReason::User);
        break;
    case State::Saving:
        // Kept, not lost: it starts the next recording as soon as this file is final.
        m_startQueued = !m_startQueued;
        qDebug() << "record press while saving:" << (m_startQueued ? "kept for when the file is final" : "taken back");
        setSigns(m_startQueued ? stillSavingText() : savingText(), true);
        break;
    }
}

void RecordingControl::startNow()
{
    // A recording that cannot write its temporary file saves nothing: the user learns why
    // before any sign says it records.
    const TempFolderChoice temp = chooseRecordingTempFolder();
    if (!temp.usable) {
        qWarning().noquote() << "recording not started:" << temp.refusal;
        const QString text = noTempFolderText(temp.refusal);
        QTimer::singleShot(0, m_window, [this, text] {
            QMessageBox::warning(m_window, tr("Zevrin"), text, QMessageBox::Ok);
        });
        return;
    }
    if (!m_start())
        return;
    EncodeThread* encoder = m_session->encoder();
    const int run = ++m_run;
    // Queued from the encode thread; the encoder is the context, so that a late one goes with
    // it. The work waits for the next turn of the loop: a start from there deletes the encoder.
    connect(encoder, &QThread::finished, encoder, [this, run] {
        QMetaObject::invokeMethod(this, [this, run] { fileFinal(run); }, Qt::QueuedConnection);
    });
    m_endTimer.stop();
    m_endStateOver = false;
    m_modeChange = false;
    m_savedThisRun = false;
    m_startQueued = false;
    m_state = State::Recording;
    setSigns(kIdleText, true, true);
    m_tick.start();
}

void RecordingControl::stop(RecordingSession::StopReason reason)
{
    if (m_state != State::Recording)
        return;
    m_session->stop(reason);
    m_tick.stop();
    m_stoppedText = m_signs[0]->text();
    m_state = State::Saving;
    setSigns(savingText(), true);
    m_endStateOver = false;
    m_endTimer.start(reason == RecordingSession::StopReason::User ? 3000 : 2000);
}

void RecordingControl::fileFinal(int run)
{
    if (run != m_run)
        return;
    if (m_state == State::Recording) {
        // The encoder ended by itself (its capture ended): a forced stop, already done.
        m_modeChange = false;
        stop(RecordingSession::StopReason::Refused);
    }
    if (m_state != State::Saving)
        return;
    // From here on the session takes a new start.
    m_session->endOnScreen();
    m_state = State::Saved;
    qDebug() << "recording final:" << (m_savedThisRun ? "saved" : "not saved");
    if (m_savedThisRun)
        setSigns(m_modeChange ? modeChangedText() : savedText(), true);
    else
        setSigns(m_stoppedText, true);
    if (m_startQueued) {
        m_startQueued = false;
        startNow();
        if (m_state == State::Recording)
            return;
    }
    if (m_endStateOver)
        endOnScreenState();
}

void RecordingControl::endOnScreenState()
{
    if (m_state != State::Saved)
        return; // still saving: the signs go when the file is final
    m_state = State::Idle;
    m_modeChange = false;
    setSigns(kIdleText, false);
    emit onScreenEnded();
}

void RecordingControl::tick()
{
    if (m_state != State::Recording)
        return;
    const qint64 ms = m_session->elapsedMs() + 500;
    const qint64 s = ms / 1000;
    setSigns(QString::asprintf("Rec %02d:%02d:%02d", int(ms / 3600000), int((ms / 60000) % 60), int(s % 60)), true, true);
    m_session->reportRate(s);
    qDebug() << s;
}
