// Folders that refuse to be written, as they refuse a normal user: the recording's private
// data folder, the runtime and temporary folders, and the settings folder. The test runs
// itself without the permission capabilities when started as root (as CI is), so that a
// read-only folder really refuses it.
#include "tst_mainwindow_fixture.h"

#include "app/SingleInstance.h"
#include "mainwindow/RecordingControl.h"
#include "mainwindow/SaveFailureNotice.h"
#include "recording/EncodeThread.h"
#include "recording/EncodeWriter.h"
#include "recording/TempFolder.h"
#include "settings/Hotkeys.h"

#include <QDirIterator>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Every folder of the tree at path loses (or gets back) its owner's write permission.
void setTreeWritable(const QString& path, bool writable)
{
    QStringList dirs{path};
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        dirs << it.next();
    for (const QString& dir : dirs) {
        QFile::Permissions p = QFile::permissions(dir);
        // Qt sets the owner's bit from either flag.
        p = writable ? (p | QFile::WriteOwner) : (p & ~(QFile::WriteOwner | QFile::WriteUser));
        QFile::setPermissions(dir, p);
    }
}

// The named folders are empty and read-only while it lives, as a data folder that belongs to
// someone else looks to a new user. (A folder of ours inside would just be made writable again.)
struct ReadOnly {
    explicit ReadOnly(QStringList folders) : m_folders(std::move(folders))
    {
        for (const QString& f : m_folders) {
            setTreeWritable(f, true);
            const QDir dir(f);
            for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                if (!QFile::remove(dir.filePath(entry)))
                    QDir(dir.filePath(entry)).removeRecursively();
            }
            setTreeWritable(f, false);
        }
    }
    ~ReadOnly()
    {
        for (const QString& f : m_folders)
            setTreeWritable(f, true);
    }
    QStringList m_folders;
};

} // namespace

class TestUnwritable : public QObject {
    Q_OBJECT
private:
    // Beside the folders the tests empty and lock.
    QTemporaryDir m_config{env("HOME") + QStringLiteral("/config-XXXXXX")};
    QTemporaryDir m_export{env("HOME") + QStringLiteral("/export-XXXXXX")};

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_export.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        // The folders refuse this process, or nothing here is tested.
        const QString probe = env("XDG_DATA_HOME") + QStringLiteral("/probe");
        ReadOnly ro({env("XDG_DATA_HOME")});
        QFile f(probe);
        QVERIFY2(!f.open(QIODevice::WriteOnly), "a read-only folder took a file: the test runs with the permission capabilities");
    }

    // The temporary files go to the first place that takes a file, and only where nobody
    // else can read them.
    void temporaryFolderFallsBack_data()
    {
        QTest::addColumn<QStringList>("readOnly");
        QTest::addColumn<QString>("expectedUnder"); // empty: nothing usable
        QTest::newRow("all writable") << QStringList() << "XDG_DATA_HOME";
        QTest::newRow("data folder read-only") << QStringList{"XDG_DATA_HOME"} << "XDG_RUNTIME_DIR";
        QTest::newRow("data and runtime read-only") << QStringList{"XDG_DATA_HOME", "XDG_RUNTIME_DIR"} << "TMPDIR";
        QTest::newRow("all read-only") << QStringList{"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"} << "";
    }

    void temporaryFolderFallsBack()
    {
        QFETCH(QStringList, readOnly);
        QFETCH(QString, expectedUnder);
        QStringList folders;
        for (const QString& name : readOnly)
            folders << env(name.toLatin1().constData());
        ReadOnly ro(folders);
        const TempFolderChoice choice = chooseRecordingTempFolder();
        QCOMPARE(choice.usable, !expectedUnder.isEmpty());
        QCOMPARE(choice.fallback, choice.usable && expectedUnder != QLatin1String("XDG_DATA_HOME"));
        if (!choice.usable) {
            QVERIFY(!choice.refusal.isEmpty());
            return;
        }
        QVERIFY2(choice.folder.startsWith(env(expectedUnder.toLatin1().constData()) + QLatin1Char('/')),
                 qPrintable(choice.folder));
        QCOMPARE(QFile::permissions(choice.folder) & 0x0077, QFile::Permissions());
        QFile temp(choice.folder + QStringLiteral("/temp.mp4"));
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.remove();
    }

    // A read-only data folder: the recording runs in the runtime folder and its file is saved.
    // It used to show "Rec" counting while its writer had no file, and save nothing.
    void recordingThroughTheFallback()
    {
        ReadOnly ro({env("XDG_DATA_HOME")});
        wtest::MessageBoxWatcher boxes;
        EncodeWriter::setPerformanceRuleEnabled(false);
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        w->onRecordClicked();
        QVERIFY(w->isRecording());
        QVERIFY(!w->ui.btnHintRecord->isHidden());
        EncodeThread* encoder = w->encodeThread();
        QTRY_VERIFY_WITH_TIMEOUT(encoder->picturesWritten() >= 20, sanitized::eventMs(20000));
        w->onRecordClicked();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isRecording(), sanitized::eventMs(20000));
        EncodeWriter::setPerformanceRuleEnabled(true);
        QCOMPARE(encoder->muxResult(), 0);
        QVERIFY(QFileInfo(encoder->finalPath()).size() > 10000);
        QVERIFY(encoder->finalPath().startsWith(m_export.path()));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
    }

    // Nowhere to put the temporary files: no "Rec", and the user is told why.
    void noRecordingWithoutATemporaryFolder()
    {
        ReadOnly ro({env("XDG_DATA_HOME"), env("XDG_RUNTIME_DIR"), env("TMPDIR")});
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        QVERIFY(wtest::waitLive(*w));
        w->onRecordClicked();
        QVERIFY(!w->isRecording());
        QVERIFY(w->ui.btnHintRecord->isHidden());
        QVERIFY(w->ui.btnState2_record->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs());
        QCOMPARE(boxes.texts.first(), RecordingControl::noTempFolderText(chooseRecordingTempFolder().refusal));
    }

    // Two copies never run, even where the lock's own folder refuses the lock.
    void singleInstanceFallsBack()
    {
        const QString refusing = env("XDG_DATA_HOME") + QStringLiteral("/refusing");
        QVERIFY(QDir().mkpath(refusing));
        ReadOnly ro({env("XDG_DATA_HOME")});
        {
            SingleInstance first(refusing);
            QCOMPARE(first.start(), SingleInstance::Outcome::First);
            QVERIFY2(first.heldLockPath().startsWith(env("XDG_RUNTIME_DIR")), qPrintable(first.heldLockPath()));
            SingleInstance second(refusing);
            QCOMPARE(second.start(), SingleInstance::Outcome::HandedOver);
        }
        {
            // As the start-up makes it: in the temporary files' folder, wherever that is.
            SingleInstance first(recordingTempFolder());
            QCOMPARE(first.start(), SingleInstance::Outcome::First);
            SingleInstance second(recordingTempFolder());
            QVERIFY(second.start() != SingleInstance::Outcome::First);
        }
    }

    // A settings folder that refuses its files (on a first start): told once, not lost in
    // silence at the next start.
    void settingsWriteToldOnce()
    {
        ReadOnly ro({m_config.path()});
        wtest::MessageBoxWatcher boxes;
        auto w = wtest::openWindow();
        const QString folder = m_export.path() + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(folder));
        AppSetting::setString("exportDir", folder.toUtf8().constData());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, sanitized::eventMs());
        // The first refusal: the window's default keys, written at its start.
        QCOMPARE(boxes.texts.first(), SaveFailureNotice::settingsNotWrittenText(wtest::hotkeyFile(m_config)));
        // Once: later refusals, of this store or the general one, are logged only.
        AppSetting::setString("exportDir", m_export.path().toUtf8().constData());
        w->onkeycaptureClicked();
        QTest::keyClick(w.get(), Qt::Key_K);
        w.reset();
        w = wtest::openWindow();
        QTest::qWait(300);
        QCOMPARE(boxes.texts.size(), 1);
    }
};

int main(int argc, char* argv[])
{
    // Root ignores a folder's permissions: run again without the capabilities that let it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("ZEVRIN_TEST_NO_CAPS")) {
        setenv("ZEVRIN_TEST_NO_CAPS", "1", 1);
        std::vector<char*> args{const_cast<char*>("setpriv"), const_cast<char*>("--bounding-set=-all"),
                                const_cast<char*>("--inh-caps=-all")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("setpriv", args.data());
        std::perror("setpriv (util-linux)");
        return 1;
    }
    // Folders of the test's own, which it may make read-only.
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString path = root.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    QDir().mkpath(root.path() + QStringLiteral("/HOME/Documents"));
    int result = 0;
    {
        QApplication app(argc, argv);
        TestUnwritable test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    setTreeWritable(root.path(), true);
    return result;
}

#include "tst_unwritable.moc"
