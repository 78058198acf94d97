// The translation file choice at start-up, and the compiled translations beside the program and
// inside it.
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The tests follow the steps of choosing a translation: a locale name becomes a language, a folder
// is picked, then a file in it, and QTranslator loads the result. The choices are tried on
// throwaway folders, the loading on the real compiled files.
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
        // A name longer than two characters is cut to its first two, in lower case: "EN_us" gives
        // "en".
        QTest::newRow("upper case") << "EN_us" << "en";
        // Names of two characters or fewer come back untouched, capitals included.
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
        // Opening for writing creates the files. They stay empty, as the choice needs them to
        // exist, not to hold translations.
        for (const char* name : {"zevrin_zh.qm", "zevrin_en.qm"}) {
            QFile f(dir.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The folder is passed with its final slash, the same form translationDir() returns.
        QCOMPARE(startup::appTranslationPath(dir.path() + "/", language), dir.path() + "/" + file);
    }

    // The folder beside the program wins when it holds the English file (the build tree);
    // otherwise (an installed program in /usr/bin) the copy compiled into the program.
    void translationDirChoice_data()
    {
        QTest::addColumn<QStringList>("filesBeside"); // empty: no translations folder at all
        QTest::addColumn<bool>("beside");
        QTest::newRow("folder with the English file") << QStringList{"zevrin_en.qm", "zevrin_zh.qm"} << true;
        QTest::newRow("English file only") << QStringList{"zevrin_en.qm"} << true;
        QTest::newRow("no folder") << QStringList{} << false;
        // The English file decides because it is the fallback for other languages; a folder
        // without it would leave "fr" with nothing to load.
        QTest::newRow("folder without the English file") << QStringList{"zevrin_zh.qm"} << false;
    }
    void translationDirChoice()
    {
        QFETCH(QStringList, filesBeside);
        QFETCH(bool, beside);
        QTemporaryDir app;
        // An empty list means the folder itself is absent, a different case from a folder lacking
        // the English file.
        if (!filesBeside.isEmpty())
            QVERIFY(QDir(app.path()).mkdir("translations"));
        for (const QString& name : filesBeside) {
            QFile f(app.path() + "/translations/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(startup::translationDir(app.path()),
                 beside ? app.path() + "/translations/" : QStringLiteral(":/translations/"));
    }

    // The compiled-in copy holds every language, and each translates.
    void compiledInTranslations_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folderDialogTitle");
        QTest::newRow("en") << "en" << "Choose the export folder";
        QTest::newRow("zh") << "zh" << QString::fromUtf8("選擇匯出資料夾");
        QTest::newRow("fr falls back to English") << "fr" << "Choose the export folder";
    }
    void compiledInTranslations()
    {
        QFETCH(QString, language);
        QFETCH(QString, folderDialogTitle);
        // An empty folder makes translationDir() answer with the compiled-in copy, wherever the
        // test program itself lies.
        QTemporaryDir noTranslationsBeside;
        const QString dir = startup::translationDir(noTranslationsBeside.path());
        QTranslator t;
        QVERIFY(t.load(startup::appTranslationPath(dir, language)));
        // translate() gives an empty text for an unknown key, so a missing entry fails here too.
        QCOMPARE(t.translate("MainWindow", "chooseOutputDir"), folderDialogTitle);
    }

    void englishTranslationIsBuilt()
    {
        // Looks at the file the build wrote to disk; the test above reads the compiled-in copy.
        const QString path = QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QTranslator t;
        QVERIFY(t.load(path));
        // Any text will do here; the exact wording is checked in compiledInTranslations().
        QCOMPARE(t.translate("MainWindow", "chooseOutputDir").isEmpty(), false);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
