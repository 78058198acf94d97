// The translation file choice at start-up, and the compiled translations beside the program.
#include "app/Startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void languageOfLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("zh_TW") << "zh_TW" << "zh";
        QTest::newRow("zh_CN") << "zh_CN" << "zh";
        QTest::newRow("fr_FR") << "fr_FR" << "fr";
        QTest::newRow("upper case") << "EN_us" << "en";
        QTest::newRow("two letters unchanged") << "De" << "De";
        QTest::newRow("one letter") << "C" << "C";
        QTest::newRow("empty") << "" << "";
    }
    void languageOfLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(startup::languageOf(locale), language);
    }

    void translationFileChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::newRow("present") << "zh" << "zevrin_zh.qm";
        QTest::newRow("missing falls back to English") << "fr" << "zevrin_en.qm";
        QTest::newRow("English itself") << "en" << "zevrin_en.qm";
    }
    void translationFileChoice()
    {
        QFETCH(QString, language);
        QFETCH(QString, file);
        QTemporaryDir dir;
        for (const char* name : {"zevrin_zh.qm", "zevrin_en.qm"}) {
            QFile f(dir.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(startup::appTranslationPath(dir.path() + "/", language), dir.path() + "/" + file);
    }

    void englishTranslationIsBuilt()
    {
        const QString path = QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QTranslator t;
        QVERIFY(t.load(path));
        QCOMPARE(t.translate("MainWindow", "chooseOutputDir").isEmpty(), false);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
