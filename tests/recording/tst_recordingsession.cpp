// The recording session's start with an interrupted recording's leftovers in the temporary
// folder: they are dealt with once, on a thread that is not the caller's, before the new
// recording notes its own name; the new recording then starts and stops as usual.
#include "SanitizedBuild.h"

#include "recording/EncodeThread.h"
#include "recording/RecordingRecovery.h"
#include "recording/RecordingSession.h"
#include "recording/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// The recovery's first line, with the thread that wrote it.
QMutex g_lock;
QList<QThread*> g_recoveryThreads;
QtMessageHandler g_previous = nullptr;

void watchRecovery(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("recoverInterruptedRecording: interrupted recording"))) {
        QMutexLocker guard(&g_lock);
        g_recoveryThreads << QThread::currentThread();
    }
    g_previous(type, context, text);
}

} // namespace

class TestRecordingSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_export.isValid());
        // Temporaries of our own: other recording tests may run beside this one.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        g_previous = qInstallMessageHandler(watchRecovery);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void leftoversAreRecoveredOnceOffTheCallersThread();

private:
    QTemporaryDir m_data;
    QTemporaryDir m_export;
};

void TestRecordingSession::leftoversAreRecoveredOnceOffTheCallersThread()
{
    // An interrupted recording: its name noted, a temporary file that is no MP4 (so that the
    // recovery keeps it as a piece beside the name instead of making a file of it).
    const QString interrupted = m_export.path() + QStringLiteral("/interrupted");
    QVERIFY(writeRecordingName(interrupted));
    {
        QFile junk(recordingTempPath("temp.mp4"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        QVERIFY(junk.write(QByteArray(4096, 'x')) == 4096);
    }
    {
        QMutexLocker guard(&g_lock);
        g_recoveryThreads.clear();
    }

    RecordingSession session;
    const QString path = m_export.path() + QStringLiteral("/new.mp4");
    QVERIFY(session.start(nullptr, 1280, 720, 60, path));
    QVERIFY(session.isRecording());
    EncodeThread* encoder = session.encoder();
    QVERIFY(encoder);

    // The leftovers are out of the temporary folder, kept beside the interrupted name, and
    // the new recording's name is noted in their place.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(interrupted + QStringLiteral(".mp4")).size() == 4096, sanitized::eventMs(10000));
    QTRY_COMPARE_WITH_TIMEOUT(readRecordingName(), path.left(path.size() - 4), sanitized::eventMs(10000));

    session.stop(RecordingSession::StopReason::User);
    QVERIFY(session.isStopping());
    QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
    session.endOnScreen();
    QVERIFY(!session.isRecording());

    {
        QMutexLocker guard(&g_lock);
        QCOMPARE(g_recoveryThreads.size(), 1);
        QVERIFY(g_recoveryThreads.first() != QThread::currentThread());
    }
    // Nothing was written: nothing of the new recording is left to recover, nor any file.
    QVERIFY(readRecordingName().isNull());
    QVERIFY(!QFileInfo::exists(path));

    // The next start finds nothing to recover.
    QVERIFY(session.start(nullptr, 1280, 720, 60, m_export.path() + QStringLiteral("/next.mp4")));
    encoder = session.encoder();
    QTRY_VERIFY_WITH_TIMEOUT(!readRecordingName().isNull(), sanitized::eventMs(10000));
    session.stop(RecordingSession::StopReason::User);
    QTRY_VERIFY_WITH_TIMEOUT(encoder->isFinished(), sanitized::eventMs(20000));
    QMutexLocker guard(&g_lock);
    QCOMPARE(g_recoveryThreads.size(), 1);
}

QTEST_MAIN(TestRecordingSession)
#include "tst_recordingsession.moc"
