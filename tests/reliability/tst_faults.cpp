// Faults around a recording: a disk that fills up, and an export folder that vanishes or
// turns into a file while recording. Nothing recorded is lost and the process keeps running.
#include "ReliabilitySupport.h"
#include "SanitizedBuild.h"

#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QtTest>
#include <unistd.h>

#include <memory>

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QString::fromLatin1(rel::kAppName));
        AppSetting::setInstance(new CommonQTAppSetting(rel::kAppName));
        m_startDir = QDir::currentPath();
        m_startHome = qgetenv("HOME");
    }
    void init()
    {
        m_data.reset(new QTemporaryDir);
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        m_export = m_data->path() + "/export";
        QDir().mkpath(m_export);
        AppSetting::setString("exportDir", m_export.toUtf8().constData());
        // A working folder and a home of this case's own: saves go to the home's Documents
        // folder when the export folder is unusable, never to the working folder.
        QDir().mkpath(m_data->path() + "/work");
        QDir::setCurrent(m_data->path() + "/work");
        qputenv("HOME", (m_data->path() + "/home").toUtf8());
        QDir().mkpath(m_data->path() + "/home");
    }
    void cleanup()
    {
        QDir::setCurrent(m_startDir);
        qputenv("HOME", m_startHome);
    }

    void diskFullKeepsWhatWasRecorded();
    void exportFolderBrokenWhileRecording_data();
    void exportFolderBrokenWhileRecording();

private:
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_export;
    QString m_startDir;
    QByteArray m_startHome;
};

void TestFaults::diskFullKeepsWhatWasRecorded()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("needs root and unshare for a private small tmpfs");
    // A 512 kB disk for both the temporaries and the export folder, mounted in a private
    // namespace; what is left on it is copied out before the namespace goes.
    const QString disk = m_data->path() + "/disk";
    const QString out = m_data->path() + "/out";
    QDir().mkpath(disk);
    QDir().mkpath(out);
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=512k tmpfs \"$0\" || exit 77; export XDG_DATA_HOME=\"$0/data\"; "
        "mkdir -p \"$0/export\"; \"$1\" --out \"$0/export/Rec 0001\" --seconds 12; rc=$?; "
        "df -k \"$0\" >&2; echo \"LISTING[$(ls \"$0/export\")]\"; \"$1\" --out \"$0/export/unused\" --recover-only || rc=$?; "
        "cp -r \"$0/export\" \"$2/\"; exit $rc");
    std::unique_ptr<QProcess> child(rel::startChild({"-m", "sh", "-c", script, disk, rel::childPath(), out},
                                                    QStringLiteral("unshare")));
    QVERIFY(child->waitForFinished(sanitized::eventMs(60000)));
    const QString output = QString::fromUtf8(child->readAllStandardOutput());
    const QString errors = QString::fromUtf8(child->readAllStandardError());
    qDebug("recorder: %s", qPrintable(output.simplified()));
    if (child->exitCode() == 77)
        QSKIP("tmpfs cannot be mounted here");
    QVERIFY2(child->exitCode() == 0, qPrintable(errors.right(3000)));
    // The process noticed nothing fatal: the recording ended and the loop still runs.
    QVERIFY2(output.contains("FINISHED") && output.contains("ALIVE"), qPrintable(output));
    // It ended because the encoder reported the full disk, not at the planned time.
    QVERIFY2(output.contains("WRITE_FAILED"), qPrintable(output));
    // The disk did fill up.
    // How full it is when the first write is refused depends on how much a slower,
    // sanitized encoder hands over at once; the refusal itself is checked above.
    TIMING_VERIFY2(errors.contains(QRegularExpression("tmpfs\\s+512\\s+(5\\d\\d|4[89]\\d)\\s")), qPrintable(errors.right(600)));

    // The final file could not be made on the full disk: the recording stayed in the
    // temporary folder, and the next start made it into the file under its name (by moving
    // it when there is no room for a copy). No half-written file is left beside it.
    QVERIFY2(output.contains("LISTING[]"), qPrintable(output));
    QVERIFY2(output.contains("RECOVERED"), qPrintable(output));
    const QString kept = out + "/export/Rec 0001.mp4";
    QVERIFY2(QFileInfo(kept).isFile(), qPrintable(QDir(out + "/export").entryList().join(", ")));
    QCOMPARE(QDir(out + "/export").entryList(QDir::Files).size(), 1);
    const rt::Probe video = rt::probe(kept);
    QCOMPARE(video.result, 0);
    QVERIFY2(video.videoFramesDecoded >= 60, qPrintable(QString::number(video.videoFramesDecoded)));
    QVERIFY(video.decodeErrors <= 1);
    QVERIFY(rel::audioSeconds(video) >= 2.0);
}

void TestFaults::exportFolderBrokenWhileRecording_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("removed") << "removed";
    QTest::newRow("replaced by a file") << "file";
    QTest::newRow("made read-only") << "read-only";
}

void TestFaults::exportFolderBrokenWhileRecording()
{
    QFETCH(QString, fault);
    if (fault == "read-only" && geteuid() == 0)
        QSKIP("root writes into read-only folders; the rule is the same as for a removed one");
    const QString base = m_export + "/Rec 0001";
    std::unique_ptr<QProcess> child(rel::startChild({"--out", base, "--seconds", "4"}));
    QVERIFY(!rel::waitForLine(child.get(), "STARTED", sanitized::eventMs(30000)).isEmpty());
    if (fault == "read-only") {
        QVERIFY(QFile::setPermissions(m_export, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(QDir(m_export).removeRecursively());
        if (fault == "file") {
            QFile f(m_export);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder");
        }
    }
    QVERIFY(rel::waitForLine(child.get(), "FINISHED", sanitized::eventMs(40000)).startsWith("FINISHED"));
    QVERIFY(!rel::waitForLine(child.get(), "ALIVE", sanitized::eventMs(10000)).isEmpty());
    QVERIFY(child->waitForFinished(sanitized::eventMs(10000)));
    QCOMPARE(child->exitCode(), 0);

    // The next save goes where the rules say: the Documents folder when "exportDir" is no
    // folder, the folder itself when it still is one.
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    const QString expected = fault == "read-only" ? m_export : documents;
    QCOMPARE(resolveExportFolder(), expected);

    // The recording could not be saved there; it waits for the next start, which saves it
    // where the next save goes.
    const RecoveryResult r = recoverInterruptedRecording();
    QVERIFY(r.attempted);
    QVERIFY2(!r.recoveredPath.isEmpty(), qPrintable(r.keptPieces.join(", ")));
    QCOMPARE(QFileInfo(r.recoveredPath).absolutePath(), documents);
    const rt::Probe pr = rt::probe(r.recoveredPath);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QVERIFY(rel::videoSeconds(pr) >= 3.0);
    if (fault == "read-only")
        QFile::setPermissions(m_export, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
