// Crash-safe recording: a recorder process killed mid-recording leaves a temporary file that
// the next start makes into a playable file under the recording's name; a normal stop still
// gives a plain (unfragmented) MP4; links planted under the temporary names are not followed.
#include "ReliabilitySupport.h"
#include "SanitizedBuild.h"

#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QtTest>

#include <memory>

class TestCrashSafe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QString::fromLatin1(rel::kAppName));
        AppSetting::setInstance(new CommonQTAppSetting(rel::kAppName));
        QVERIFY2(QFileInfo(rel::childPath()).isExecutable(), qPrintable(rel::childPath()));
    }
    void init()
    {
        // A private data folder per test: the temporary folder lives under it, and the
        // recorder process inherits it.
        m_data.reset(new QTemporaryDir);
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        m_export = m_data->path() + "/export";
        QDir().mkpath(m_export);
        AppSetting::setString("exportDir", m_export.toUtf8().constData());
    }

    void killedRecordingIsRecovered_data();
    void killedRecordingIsRecovered();
    void normalStopGivesPlainMp4();
    void killedWhileFinishing_data();
    void killedWhileFinishing();
    void plantedLinksAreNotFollowed();

private:
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_export;
};

void TestCrashSafe::killedRecordingIsRecovered_data()
{
    QTest::addColumn<QString>("microphone"); // what temp.wav holds when the next start comes
    QTest::addColumn<bool>("viaNextRecording");
    QTest::newRow("no microphone, start-up recovery") << "none" << false;
    QTest::newRow("cut microphone file, start-up recovery") << "cut" << false;
    QTest::newRow("damaged microphone file, next recording") << "damaged" << true;
}

void TestCrashSafe::killedRecordingIsRecovered()
{
    QFETCH(QString, microphone);
    QFETCH(bool, viaNextRecording);
    const QString base = m_export + "/Rec 0001";
    std::unique_ptr<QProcess> child(rel::startChild({"--out", base, "--seconds", "0"}));
    QVERIFY2(!rel::waitForLine(child.get(), "STARTED", sanitized::eventMs(30000)).isEmpty(),
             child->readAllStandardError().right(2000).constData());
    QTest::qWait(2000);
    child->kill(); // SIGKILL: no clean-up of any kind
    QVERIFY(child->waitForFinished(sanitized::eventMs(5000)));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    QVERIFY(QFileInfo(recordingNameFilePath()).isFile());
    QVERIFY(QFileInfo(recordingTempPath("temp.mp4")).size() > 0);
    QVERIFY(!QFileInfo::exists(base + ".mp4"));

    const QString wav = recordingTempPath("temp.wav");
    if (microphone == "cut") {
        // What a killed microphone recorder leaves: sizes never filled in.
        QVERIFY(rt::writeWav(wav, 44100, 2, 1000.0, 8.0, 0.3));
        QFile f(wav);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(4);
        f.write(QByteArray(4, '\0'));
        f.seek(40);
        f.write(QByteArray(4, '\0'));
    } else if (microphone == "damaged") {
        QFile f(wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF\x10\0\0\0WAVEjunk", 16));
    }

    QString recovered;
    if (viaNextRecording) {
        // The next recording's clean-up must not delete them.
        removeRecordingLeftovers();
        recovered = base + ".mp4";
    } else {
        const RecoveryResult r = recoverInterruptedRecording();
        QVERIFY(r.attempted);
        recovered = r.recoveredPath;
    }
    QCOMPARE(recovered, base + ".mp4");
    QVERIFY(QFileInfo(recovered).isFile());
    for (const QString& temp : recordingTempFiles())
        QVERIFY2(!QFileInfo::exists(temp), qPrintable(temp));
    QVERIFY(!QFileInfo::exists(recordingNameFilePath()));

    const rt::Probe pr = rt::probe(recovered);
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QCOMPARE(pr.types[0], AVMEDIA_TYPE_VIDEO);
    QCOMPARE(pr.types[1], AVMEDIA_TYPE_AUDIO);
    QVERIFY2(pr.decodeErrors <= 1, qPrintable(QString::number(pr.decodeErrors))); // the cut picture at most
    const double v = rel::videoSeconds(pr);
    const double a = rel::audioSeconds(pr);
    qDebug("recovered %.2f s of picture, %.2f s of sound", v, a);
    // All but the last half second of the 2 s is in the file. A sanitized child encodes
    // slower than real time: what it wrote is recovered, but how much it got through is speed.
    QVERIFY2(v > 0 && a > 0, qPrintable(QStringLiteral("video %1 s, sound %2 s").arg(v).arg(a)));
    TIMING_VERIFY2(v >= 1.5 && a >= 1.5, qPrintable(QStringLiteral("video %1 s, sound %2 s").arg(v).arg(a)));
    // Every picture that is in the file decodes (how many a busy machine got through is speed).
    const int pictures = int(rt::packetsOf(pr, 0).size());
    QVERIFY2(pictures > 0 && pr.videoFramesDecoded >= pictures - 1,
             qPrintable(QStringLiteral("%1 of %2 decoded").arg(pr.videoFramesDecoded).arg(pictures)));

    // Nothing left to recover: a second start does nothing.
    QVERIFY(!recoverInterruptedRecording().attempted);
}

void TestCrashSafe::normalStopGivesPlainMp4()
{
    const QString base = m_export + "/Rec 0002";
    std::unique_ptr<QProcess> child(rel::startChild({"--out", base, "--seconds", "3"}));
    const QString finished = rel::waitForLine(child.get(), "FINISHED", sanitized::eventMs(40000));
    QCOMPARE(finished, QStringLiteral("FINISHED mux=0"));
    QVERIFY(child->waitForFinished(sanitized::eventMs(10000)));
    QCOMPARE(child->exitCode(), 0);

    QList<QByteArray> top;
    quint32 samples = 0;
    bool mvex = true;
    rel::mp4Layout(base + ".mp4", &top, &samples, &mvex);
    QVERIFY2(top.contains("moov") && top.contains("mdat"), top.join(' ').constData());
    QVERIFY2(!top.contains("moof"), top.join(' ').constData());
    QVERIFY(!mvex);

    // While it was being written, the temporary picture file was fragmented.
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(pr.decodeErrors, 0);
    QVERIFY(rel::videoSeconds(pr) >= 2.5);
    // The picture index is there and lists every picture in the file.
    QVERIFY(!pr.types.empty());
    QCOMPARE(pr.types[0], AVMEDIA_TYPE_VIDEO);
    QVERIFY2(samples > 0, qPrintable(QString::number(samples)));
    QCOMPARE(qsizetype(samples), qsizetype(rt::packetsOf(pr, 0).size()));
    // Three seconds at 30 pictures a second: how many of them a busy machine captures and
    // encodes is a matter of speed.
    TIMING_VERIFY2(samples >= 60, qPrintable(QString::number(samples)));
    QVERIFY(!QFileInfo::exists(recordingNameFilePath()));
    QVERIFY(!recoverInterruptedRecording().attempted);
}

void TestCrashSafe::killedWhileFinishing_data()
{
    // Where the final file's making is killed: at the stop, or at the stop and then again in
    // the next start's recovery.
    QTest::addColumn<QString>("stopStep");
    QTest::addColumn<QString>("recoveryStep"); // empty: the next start is not killed
    for (const char* step : {"cut", "written", "synced", "renamed"})
        QTest::newRow(qPrintable(QString("stop at %1").arg(step))) << step << "";
    QTest::newRow("stop at written, recovery at written") << "written" << "written";
    QTest::newRow("stop at cut, recovery at synced") << "cut" << "synced";
    QTest::newRow("stop at synced, recovery at renamed") << "synced" << "renamed";
}

void TestCrashSafe::killedWhileFinishing()
{
    // A kill at any step of the making of the final file, then the next start: exactly one
    // whole, playable file of the recording in the export folder, nothing else, and nothing
    // left to recover.
    QFETCH(QString, stopStep);
    QFETCH(QString, recoveryStep);
    const QString base = m_export + "/Rec 0003";
    auto killAt = [&](const QStringList& args, const QString& step) {
        std::unique_ptr<QProcess> child(rel::startChild(args + QStringList{"--pause-at", step}));
        const QString paused = rel::waitForLine(child.get(), "PAUSED", sanitized::eventMs(40000));
        child->kill();
        child->waitForFinished(sanitized::eventMs(5000));
        return paused == "PAUSED " + step;
    };
    QVERIFY(killAt({"--out", base, "--seconds", "2"}, stopStep));
    if (!recoveryStep.isEmpty())
        QVERIFY(killAt({"--out", base, "--recover-only"}, recoveryStep));

    const RecoveryResult r = recoverInterruptedRecording();
    QVERIFY(r.attempted);
    QCOMPARE(r.recoveredPath, base + ".mp4");
    QVERIFY(r.keptPieces.isEmpty());
    const QStringList left = QDir(m_export).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    QCOMPARE(left, QStringList{"Rec 0003.mp4"});
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
    QVERIFY(pr.decodeErrors <= 1);
    QVERIFY2(rel::videoSeconds(pr) >= 1.0, qPrintable(QString::number(rel::videoSeconds(pr))));
    for (const QString& temp : recordingTempFiles())
        QVERIFY2(!QFileInfo::exists(temp), qPrintable(temp));
    QVERIFY(!recoverInterruptedRecording().attempted);
}

void TestCrashSafe::plantedLinksAreNotFollowed()
{
    const QString outside = m_data->path() + "/outside";
    QDir().mkpath(outside);
    const QStringList names = {"temp.mp4", "temp.aac", "temp.wav", "temp.mix.aac", "temp.name"};
    for (const QString& name : names) {
        const QString target = outside + "/" + name + ".victim";
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious " + name.toUtf8());
        f.close();
        QVERIFY(QFile::link(target, recordingTempFolder() + "/" + name));
    }
    const QString base = m_export + "/Rec 0003";
    std::unique_ptr<QProcess> child(rel::startChild({"--out", base, "--seconds", "2"}));
    QCOMPARE(rel::waitForLine(child.get(), "FINISHED", sanitized::eventMs(40000)), QStringLiteral("FINISHED mux=0"));
    QVERIFY(child->waitForFinished(sanitized::eventMs(10000)));

    for (const QString& name : names) {
        QFile f(outside + "/" + name + ".victim");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "precious " + name.toUtf8());
        QVERIFY(!QFileInfo(recordingTempFolder() + "/" + name).isSymLink());
    }
    QCOMPARE(QDir(outside).entryList(QDir::Files).size(), names.size());
    const rt::Probe pr = rt::probe(base + ".mp4");
    QCOMPARE(pr.result, 0);
    QCOMPARE(int(pr.types.size()), 2);
}

QTEST_GUILESS_MAIN(TestCrashSafe)
#include "tst_crashsafe.moc"
