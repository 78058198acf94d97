// The replay's stored settings: the switch and its seconds in the general store, read as the
// user may have edited them, and the fourth shortcut in the hotkey store of files written
// before it existed.
#include "recording/replay/ReplaySettings.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"
#include "settings/Hotkeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestReplaySettings : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    std::unique_ptr<CommonQTAppSetting> m_store;

    QString generalFile() const { return m_config.path() + QStringLiteral("/zevrin.app/Zevrin.ini"); }
    QString hotkeyFile() const { return m_config.path() + QStringLiteral("/zevrin_setting/user_define_key.ini"); }
    void writeFile(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The general store opened afresh on the file's text.
    void openGeneral(const QByteArray& text)
    {
        m_store.reset();
        writeFile(generalFile(), text);
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }
    void cleanupTestCase() { AppSetting::setInstance(nullptr); }

    void storedValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("seconds");
        QTest::newRow("nothing stored: off, 30 s") << QByteArray("[General]\nexportDir=/tmp\n") << false << 30;
        QTest::newRow("as written") << QByteArray("[General]\ninstantReplay=true\ninstantReplaySeconds=45\n")
                                    << true << 45;
        QTest::newRow("off") << QByteArray("[General]\ninstantReplay=false\ninstantReplaySeconds=10\n") << false << 10;
        QTest::newRow("the longest") << QByteArray("[General]\ninstantReplaySeconds=120\n") << false << 120;
        QTest::newRow("too short") << QByteArray("[General]\ninstantReplaySeconds=9\n") << false << 30;
        QTest::newRow("too long") << QByteArray("[General]\ninstantReplaySeconds=121\n") << false << 30;
        QTest::newRow("negative") << QByteArray("[General]\ninstantReplaySeconds=-40\n") << false << 30;
        QTest::newRow("text") << QByteArray("[General]\ninstantReplay=maybe\ninstantReplaySeconds=half a minute\n")
                              << false << 30;
        QTest::newRow("a fraction") << QByteArray("[General]\ninstantReplaySeconds=45.5\n") << false << 30;
        QTest::newRow("huge") << QByteArray("[General]\ninstantReplaySeconds=99999999999\n") << false << 30;
    }
    void storedValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        QFETCH(int, seconds);
        openGeneral(file);
        QCOMPARE(replaySettings::enabled(), enabled);
        QCOMPARE(replaySettings::seconds(), seconds);
    }

    // What the panel writes is what the next start reads, in the store's plain words.
    void writtenValuesReadBack()
    {
        openGeneral("[General]\n");
        replaySettings::setEnabled(true);
        replaySettings::setSeconds(75);
        m_store.reset(new CommonQTAppSetting("Zevrin"));
        AppSetting::setInstance(m_store.get());
        QCOMPARE(replaySettings::enabled(), true);
        QCOMPARE(replaySettings::seconds(), 75);
        QFile f(generalFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("instantReplay=true") && text.contains("instantReplaySeconds=75"), text.constData());
    }

    // A stored key of its own is kept; one a hand edit made equal another's is replaced, as
    // the panel never stores two actions on one key. (First: the process's settings cache would
    // take a rewrite of the same size for the file it read.)
    void aStoredFourthKeyIsKeptUnlessTaken()
    {
        writeFile(hotkeyFile(), "[General]\nkey_changeResolution=68\nkey_recorde=86\nkey_capture=80\nkey_replay=75\n");
        {
            std::unique_ptr<QSettings> store(hotkeys::createStore());
            QCOMPARE(hotkeys::load(*store).replay, 75);
        }
        writeFile(hotkeyFile(), "[General]\nkey_changeResolution=68\nkey_recorde=86\nkey_capture=80\nkey_replay=86\n\n");
        std::unique_ptr<QSettings> store(hotkeys::createStore());
        QCOMPARE(hotkeys::load(*store).replay, 82);
    }

    // A file of the three older keys gets the fourth (R, or the next free key when R is one of
    // the three's), and keeps the three as they were, byte for byte.
    void theFourthKeyJoinsOlderFiles_data()
    {
        QTest::addColumn<QByteArray>("three");
        QTest::addColumn<int>("replay");
        QTest::newRow("the defaults") << QByteArray("key_changeResolution=68\nkey_recorde=86\nkey_capture=80\n") << 82;
        QTest::newRow("record on R") << QByteArray("key_changeResolution=68\nkey_recorde=82\nkey_capture=80\n") << 83;
        QTest::newRow("R and S taken") << QByteArray("key_changeResolution=83\nkey_recorde=82\nkey_capture=84\n") << 85;
        QTest::newRow("mode on R") << QByteArray("key_changeResolution=82\nkey_recorde=89\nkey_capture=90\n") << 83;
        QTest::newRow("R, S and T taken") << QByteArray("key_changeResolution=82\nkey_recorde=83\nkey_capture=84\n") << 85;
    }
    void theFourthKeyJoinsOlderFiles()
    {
        QFETCH(QByteArray, three);
        QFETCH(int, replay);
        writeFile(hotkeyFile(), "[General]\n" + three);
        {
            std::unique_ptr<QSettings> store(hotkeys::createStore());
            const HotkeyCodes codes = hotkeys::load(*store);
            QCOMPARE(codes.replay, replay);
        }
        QSettings file(hotkeyFile(), QSettings::IniFormat);
        QCOMPARE(file.value("key_replay").toInt(), replay);
        for (const QByteArray& line : three.split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> kv = line.split('=');
            QCOMPARE(file.value(QString::fromLatin1(kv[0])).toInt(), kv[1].toInt());
        }
    }

};

QTEST_GUILESS_MAIN(TestReplaySettings)
#include "tst_replaysettings.moc"
