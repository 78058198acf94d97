// The general store, the export folder rule and the hotkey store, on real INI files in a
// private configuration folder.
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"
#include "settings/Hotkeys.h"
#include "settings/IniGuard.h"
#include "mainwindow/ExportFolderNotice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

class TestSettings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    std::unique_ptr<CommonQTAppSetting> m_store;

    QString generalFile() const { return m_store->fileName(); }
    QString hotkeyFile() const
    {
        return m_config.path() + QStringLiteral("/zevrin_setting/user_define_key.ini");
    }
    void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // The general store opened afresh on a file of this content, as at a start.
    void reopenWith(const QByteArray& content)
    {
        const QString path = generalFile();
        AppSetting::setInstance(nullptr);
        m_store.reset();
        writeFile(path, content);
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    void init()
    {
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
    }

    void cleanup()
    {
        AppSetting::setInstance(nullptr);
        m_store.reset();
    }

    void storeLivesUnderItsOrganization()
    {
        QCOMPARE(QFileInfo(generalFile()).fileName(), QStringLiteral("Zevrin.ini"));
        QCOMPARE(QFileInfo(generalFile()).dir().dirName(), QStringLiteral("zevrin.app"));
    }

    void valuesRoundTripThroughTheFile()
    {
        AppSetting::setInt("i", -7);
        AppSetting::setBool("b", true);
        AppSetting::setInt64("big", 1234567890123LL);
        AppSetting::setString("s", "caf\xc3\xa9 \xe8\xb7\xaf\xe5\xbe\x91"); // UTF-8 text
        AppSetting::setString("empty", "");
        QVERIFY(QFile::exists(generalFile()));

        // A fresh store reads what the first one wrote.
        CommonQTAppSetting again("Zevrin");
        QCOMPARE(again.getIntImpl("i"), -7);
        QCOMPARE(again.getBoolImpl("b"), true);
        QCOMPARE(again.getInt64Impl("big"), 1234567890123LL);
        char* s = again.getStringImpl("s");
        QVERIFY(s);
        QCOMPARE(QString::fromUtf8(s), QString::fromUtf8("caf\xc3\xa9 \xe8\xb7\xaf\xe5\xbe\x91"));
        free(s);
        char* e = again.getStringImpl("empty");
        QVERIFY(e); // an empty string is a value, not an absent key
        QCOMPARE(e[0], '\0');
        free(e);
        QVERIFY(again.getStringImpl("absent") == nullptr);
        QCOMPARE(again.getIntImpl("absent"), 0);
        QCOMPARE(again.getBoolImpl("absent"), false);
        QCOMPARE(again.getInt64Impl("absent"), 0LL);
    }

    void removeTakesKeysBelowAName()
    {
        AppSetting::setInt("group/a", 1);
        AppSetting::setInt("group/b", 2);
        AppSetting::setInt("other", 3);
        AppSetting::removeGroup("group");
        CommonQTAppSetting again("Zevrin");
        QCOMPARE(again.getIntImpl("group/a"), 0);
        QCOMPARE(again.getIntImpl("group/b"), 0);
        QCOMPARE(again.getIntImpl("other"), 3);
        AppSetting::removeKey("other");
        CommonQTAppSetting third("Zevrin");
        QCOMPARE(third.getIntImpl("other"), 0);
    }

    void batchWritesOnceAtTheEnd()
    {
        AppSetting::beginBatch();
        AppSetting::setInt("a", 1);
        AppSetting::setString("b", "two");
        QVERIFY(!QFile::exists(generalFile()));
        AppSetting::endBatch();
        QVERIFY(QFile::exists(generalFile()));
        CommonQTAppSetting again("Zevrin");
        QCOMPARE(again.getIntImpl("a"), 1);
        // After the batch, writes go straight to the file again.
        AppSetting::setInt("c", 3);
        CommonQTAppSetting third("Zevrin");
        QCOMPARE(third.getIntImpl("c"), 3);
    }

    // A stored folder that is gone (an unplugged drive) or is a file sends the saves to the
    // Documents folder, never to the working directory, and says why.
    void exportFolderRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("source");
        using S = ExportFolderChoice::Source;
        QTest::newRow("absent") << "absent" << "documents" << int(S::Default);
        QTest::newRow("existing folder") << "folder" << "stored" << int(S::Stored);
        QTest::newRow("a regular file") << "file" << "documents" << int(S::StoredNotAFolder);
        QTest::newRow("a deleted folder") << "deleted" << "documents" << int(S::StoredMissing);
        QTest::newRow("empty string") << "empty" << "documents" << int(S::StoredMissing);
    }

    void exportFolderRule()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(int, source);
        QTemporaryDir place;
        QString stored;
        if (kind == "folder") {
            stored = place.path() + QStringLiteral("/Exports with spaces \xe9\x8c\x84");
            QVERIFY(QDir().mkpath(stored));
        } else if (kind == "file") {
            stored = place.path() + QStringLiteral("/a-file");
            writeFile(stored, "x");
        } else if (kind == "deleted") {
            stored = place.path() + QStringLiteral("/gone");
            QVERIFY(QDir().mkpath(stored));
            QVERIFY(QDir(stored).removeRecursively());
        }
        if (kind != "absent")
            AppSetting::setString("exportDir", stored.toUtf8().constData());

        // Saves run from anywhere: the working directory must play no part.
        const QString startDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(place.path()));
        const ExportFolderChoice choice = chooseExportFolder();
        const QString resolved = resolveExportFolder();
        QVERIFY(QDir::setCurrent(startDir));
        QCOMPARE(resolved, choice.folder);
        QCOMPARE(int(choice.source), source);
        QCOMPARE(choice.isFallback(), kind == "file" || kind == "deleted" || kind == "empty");
        if (expected == "documents")
            QCOMPARE(resolved, QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0));
        else
            QCOMPARE(resolved, stored);
        // The rule never rewrites the stored value: the folder is used again once it is back.
        if (kind != "absent") {
            QCOMPARE(settingString("exportDir"), stored);
            QCOMPARE(choice.stored, stored);
        } else {
            QVERIFY(settingString("exportDir").isNull());
            QVERIFY(choice.stored.isNull());
        }
        if (kind == "deleted") {
            QVERIFY(QDir().mkpath(stored));
            QCOMPARE(resolveExportFolder(), stored);
        }
    }

    // A folder name as an editor writes it (UTF-8) and as Qt escapes it reads the same; what
    // the store writes is UTF-8 an editor shows as it is. Read as Latin-1, the first spelling
    // once gave "VidÃ©os" and a notice naming a folder nobody has.
    void unicodeFolderBothSpellings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("UTF-8, as an editor writes it") << QByteArray("exportDir=/home/u/Vid\xc3\xa9os \xe5\xbd\x95\xe5\x83\x8f x");
        QTest::newRow("Qt's escaped form") << QByteArray("exportDir=/home/u/Vid\\xe9os \\x5f55\\x50cf x");
    }

    void unicodeFolderBothSpellings()
    {
        QFETCH(QByteArray, line);
        const QString expected = QString::fromUtf8("/home/u/Vid\xc3\xa9os \xe5\xbd\x95\xe5\x83\x8f x");
        reopenWith("[General]\n" + line + "\n");
        QCOMPARE(settingString("exportDir"), expected);

        // Written back, it is UTF-8 in the file and reads the same again.
        AppSetting::setString("exportDir", expected.toUtf8().constData());
        QFile f(generalFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll().contains(expected.toUtf8()), "the file does not hold the name as UTF-8");
        CommonQTAppSetting again("Zevrin");
        char* s = again.getStringImpl("exportDir");
        QVERIFY(s);
        QCOMPARE(QString::fromUtf8(s), expected);
        free(s);
    }

    // A control character names no folder a user chose: the folder counts as missing (a NUL
    // would otherwise cut the name short and save into its first part), and the notice names
    // it visibly.
    void controlCharactersInTheFolder_data()
    {
        QTest::addColumn<QByteArray>("value"); // as a hand-edited file holds it
        QTest::addColumn<QString>("shown");
        const QString tmp = QDir::tempPath();
        QTest::newRow("NULs only") << QByteArray("\\0\\0\\0") << QStringLiteral("(empty)");
        QTest::newRow("an existing folder, then a NUL") << (tmp.toUtf8() + "\\0x") << tmp + QChar(0xfffd) + QStringLiteral("x");
        QTest::newRow("a line break") << (tmp.toUtf8() + "\\n") << tmp + QChar(0xfffd);
        QTest::newRow("blank and a tab") << QByteArray("\" \\t\"") << QStringLiteral("(empty)");
    }

    void controlCharactersInTheFolder()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        reopenWith("[General]\nexportDir=" + value + "\n");
        const QString stored = settingString("exportDir");
        QVERIFY(!stored.isEmpty());
        const ExportFolderChoice choice = chooseExportFolder();
        QCOMPARE(int(choice.source), int(ExportFolderChoice::Source::StoredMissing));
        QCOMPARE(choice.folder, QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0));
        QCOMPARE(visibleFolderName(stored), shown);
        QVERIFY(ExportFolderNotice::messageFor(choice).contains(QDir::toNativeSeparators(shown)));
    }

    void damagedIniReadsAsEmpty()
    {
        const QString path = generalFile();
        m_store.reset();
        writeFile(path, QByteArray("\x00\xff[[[=\n=broken\nexportDir\n\x01\x02", 27));
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
        // Nothing crashes; the rule falls back to a usable folder.
        const QString resolved = resolveExportFolder();
        QVERIFY(!resolved.isEmpty());
    }

    // Qt turns a "@Variant(...)" value into whatever type it names; a damaged one (this line
    // came from the fuzzer) crashed every start. Such lines go before a store reads the file,
    // however Qt's quoting, escapes and lists spell them; everything else stays as it was.
    void serializedValuesAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("the damaged one") << QByteArray("@Variant(\\0\\0\\0\\xG2\\0\\0\\0\\x44)") << true;
        QTest::newRow("quoted") << QByteArray("\"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)\"") << true;
        QTest::newRow("at sign as hex") << QByteArray("\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)") << true;
        QTest::newRow("at sign as octal") << QByteArray("\\100Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)") << true;
        QTest::newRow("quote and blank between") << QByteArray("\"@\" Variant(\\0)") << true;
        QTest::newRow("a list's second element") << QByteArray("1, @Variant(\\0)") << true;
        QTest::newRow("carried on the next line") << QByteArray("@Vari\\\nant(\\0)") << true;
        QTest::newRow("bytes") << QByteArray("@ByteArray(abc)") << false;
        QTest::newRow("a path with an at sign") << QByteArray("/home/me/Videos@2024") << false;
        QTest::newRow("a number") << QByteArray("75") << false;
    }

    void serializedValuesAreLeftOut()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, dropped);
        const QByteArray before = "[General]\nkey_recorde=87\n";
        const QByteArray after = "key_capture=81\n";
        writeFile(hotkeyFile(), before + "key_changeResolution=" + value + "\n" + after);
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        QFile file(hotkeyFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        file.close();
        QCOMPARE(kept, dropped ? before + after : before + "key_changeResolution=" + value + "\n" + after);
        // The store reads and writes what is left without a crash.
        const HotkeyCodes codes = hotkeys::load(*store);
        QCOMPARE(codes.record, 87);
        QCOMPARE(codes.capture, 81);
        if (dropped)
            QCOMPARE(codes.changeResolution, hotkeys::kDefaultChangeResolution);
        store->sync();
        QCOMPARE(store->status(), QSettings::NoError);
    }

    // The general store is guarded too, and a file without such a line is not rewritten.
    void generalStoreGuarded()
    {
        const QString path = generalFile();
        m_store.reset();
        writeFile(path, "[General]\nexportDir=/tmp\nanalyticsEndpoint=@Variant(\\0\\0\\0\\x47\\0\\0\\0\\x44)\n");
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
        QCOMPARE(settingString("exportDir"), QStringLiteral("/tmp"));
        QVERIFY(settingString("analyticsEndpoint").isNull());
        AppSetting::setInt("some", 1); // a write reads the whole file back
        QCOMPARE(AppSetting::getInt("some"), 1);

        const QFileInfo was(path);
        QCOMPARE(inifile::dropSerializedValues(path), 0);
        QCOMPARE(QFileInfo(path).lastModified(), was.lastModified());
    }

    void firstStartWritesDefaultHotkeys()
    {
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        const HotkeyCodes codes = hotkeys::load(*store);
        QCOMPARE(codes.changeResolution, 68);
        QCOMPARE(codes.record, 86);
        QCOMPARE(codes.capture, 80);
        store.reset(); // QSettings writes itself back when it goes away
        QSettings file(hotkeyFile(), QSettings::IniFormat);
        QCOMPARE(file.value("key_changeResolution").toInt(), 68);
        QCOMPARE(file.value("key_recorde").toInt(), 86);
        QCOMPARE(file.value("key_capture").toInt(), 80);
        // The general store got no export folder.
        QVERIFY(settingString("exportDir").isNull());
    }

    // Only the codes the panel can show and the key handler can match are used; anything
    // else is treated as absent: the default is used and written back.
    void storedHotkeys_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("a letter") << QByteArray("75") << 75;
        QTest::newRow("lowest, the key 0") << QByteArray("48") << 48;
        QTest::newRow("highest, the key Z") << QByteArray("90") << 90;
        QTest::newRow("zero") << QByteArray("0") << 68;
        QTest::newRow("text") << QByteArray("hello") << 68;
        QTest::newRow("a number with text after it") << QByteArray("70x") << 68;
        QTest::newRow("just below the range") << QByteArray("47") << 68;
        QTest::newRow("just above the range") << QByteArray("91") << 68;
        QTest::newRow("low byte in range") << QByteArray("321") << 68; // 321 & 0xff is 'A'
        QTest::newRow("above the range") << QByteArray("4000") << 68;
        QTest::newRow("beyond an int") << QByteArray("4294967361") << 68;
        QTest::newRow("negative") << QByteArray("-3") << 68;
    }

    void storedHotkeys()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        writeFile(hotkeyFile(), "[General]\nkey_changeResolution=" + stored + "\nkey_recorde=87\n");
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        const HotkeyCodes codes = hotkeys::load(*store);
        QCOMPARE(codes.changeResolution, expected);
        QCOMPARE(codes.record, 87);
        QCOMPARE(codes.capture, 80);
        store.reset();
        // What is used is what the file holds afterwards: a default replaces the bad value.
        QSettings file(hotkeyFile(), QSettings::IniFormat);
        QCOMPARE(file.value("key_changeResolution").toString(), QString::number(expected));
        QCOMPARE(file.value("key_recorde").toInt(), 87);
        QCOMPARE(file.value("key_capture").toInt(), 80);
    }

    // Two actions on one key leave one unreachable (three V's worked as the mode key only):
    // such a file gets the three defaults, written back. Different keys stay as they are.
    void duplicateHotkeys_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the three codes, in the file's order
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all V") << QByteArray("86 86 86") << QList<int>{68, 86, 80};
        QTest::newRow("mode and snapshot alike") << QByteArray("75 86 75") << QList<int>{68, 86, 80};
        QTest::newRow("record and snapshot alike") << QByteArray("68 70 70") << QList<int>{68, 86, 80};
        QTest::newRow("a bad one's default meets another") << QByteArray("0 68 80") << QList<int>{68, 86, 80};
        QTest::newRow("all different") << QByteArray("75 76 77") << QList<int>{75, 76, 77};
    }

    void duplicateHotkeys()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QList<int>, expected);
        const QList<QByteArray> codes = stored.split(' ');
        // The row's name makes each file's size differ: QSettings takes a file of the same size
        // and time as one it has read for that one.
        writeFile(hotkeyFile(), "; " + QByteArray(QTest::currentDataTag()) + "\n[General]\nkey_changeResolution=" +
                                    codes[0] + "\nkey_recorde=" + codes[1] + "\nkey_capture=" + codes[2] + "\n");
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        if (expected != QList<int>{75, 76, 77})
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("shortcut keys .* not all different")));
        const HotkeyCodes loaded = hotkeys::load(*store);
        QCOMPARE((QList<int>{loaded.changeResolution, loaded.record, loaded.capture}), expected);
        store.reset();
        QSettings file(hotkeyFile(), QSettings::IniFormat);
        QCOMPARE((QList<int>{file.value("key_changeResolution").toInt(), file.value("key_recorde").toInt(),
                             file.value("key_capture").toInt()}),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
