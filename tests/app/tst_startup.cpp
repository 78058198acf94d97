// The translation file choice at start-up, and the compiled translations beside the program and
// inside it.
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Checks which translation file and folder the startup functions pick for a locale, and that the
// built translations load and hold text. Qt Test runs a slot once per row of its "_data" partner's
// table, and QFETCH reads the row's columns by name and type, so both must match the table. The
// choice tests lay out empty files in temporary folders, as the result depends on names and
// presence alone. The compiled-in and build-folder tests load real translations instead. The slots
// share no state, so their order does not matter.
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
        // This row and the next fix where the lower-casing starts: "EN_us" is cut to "EN" and
        // becomes "en", while a name of two letters or fewer comes back as it is, so "De" keeps
        // its capital.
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

    // The full locale name first, then the region of the same script, then the language, then
    // English. A folder with only the language's file behaves as before the regional files.
    void translationFileChoice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        const QStringList all{"zevrin_en.qm", "zevrin_zh.qm", "zevrin_zh_CN.qm"};
        // Without the zh_CN file the regional step finds nothing, so zh_CN has to go on to
        // zevrin_zh.qm rather than straight to English.
        const QStringList part{"zevrin_en.qm", "zevrin_zh.qm"};
        QTest::newRow("zh_CN: Simplified") << all << "zh_CN" << "zevrin_zh_CN.qm";
        // No file is named zh_SG here. The bare language would give zevrin_zh.qm, so this row
        // fails if the step through the region of the same script is lost.
        QTest::newRow("zh_SG reads zh_CN") << all << "zh_SG" << "zevrin_zh_CN.qm";
        QTest::newRow("zh_TW: the language's file") << all << "zh_TW" << "zevrin_zh.qm";
        QTest::newRow("zh_HK: the language's file") << all << "zh_HK" << "zevrin_zh.qm";
        QTest::newRow("zh_CN, no regional file") << part << "zh_CN" << "zevrin_zh.qm";
        QTest::newRow("bare language") << all << "zh" << "zevrin_zh.qm";
        QTest::newRow("missing falls back to English") << all << "fr_FR" << "zevrin_en.qm";
        QTest::newRow("English itself") << all << "en_US" << "zevrin_en.qm";
        QTest::newRow("C locale") << all << "C" << "zevrin_en.qm";
    }
    void translationFileChoice()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, locale);
        QFETCH(QString, file);
        QTemporaryDir dir;
        // Opening for writing creates an empty file, closed when f goes out of scope at the end of
        // the turn. The choice must therefore not depend on loading the file.
        for (const QString& name : files) {
            QFile f(dir.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(startup::appTranslationPath(dir.path() + "/", locale), dir.path() + "/" + file);
    }

    // Qt's own texts: the same names, our folder before Qt's; none at all is no file.
    void qtTranslationChoice_data()
    {
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("qts");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // "ours/<file>", "qt/<file>" or ""
        // There is no plain qtbase_zh.qm in this set, so zh_HK can be served by way of zh_TW
        // alone. The English file is there to show that French does not fall back to it, unlike
        // with the program's own texts.
        const QStringList debian{"qtbase_zh_CN.qm", "qtbase_zh_TW.qm", "qtbase_en.qm"};
        QTest::newRow("zh_CN from Qt's folder") << QStringList{} << debian << "zh_CN" << "qt/qtbase_zh_CN.qm";
        QTest::newRow("zh_TW from Qt's folder") << QStringList{} << debian << "zh_TW" << "qt/qtbase_zh_TW.qm";
        QTest::newRow("zh_HK reads zh_TW") << QStringList{} << debian << "zh_HK" << "qt/qtbase_zh_TW.qm";
        // The folder outranks the closeness of the name: Qt's folder has the exact
        // qtbase_zh_TW.qm, yet the language's file in ours is taken.
        QTest::newRow("ours first") << QStringList{"qtbase_zh.qm"} << debian << "zh_TW" << "ours/qtbase_zh.qm";
        QTest::newRow("none for French") << QStringList{} << debian << "fr_FR" << "";
        QTest::newRow("no Qt folder") << QStringList{} << QStringList{} << "zh_CN" << "";
    }
    void qtTranslationChoice()
    {
        QFETCH(QStringList, ours);
        QFETCH(QStringList, qts);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QTemporaryDir a, b;
        for (const QString& name : ours)
            QVERIFY(QFile(a.path() + "/" + name).open(QIODevice::WriteOnly));
        for (const QString& name : qts)
            QVERIFY(QFile(b.path() + "/" + name).open(QIODevice::WriteOnly));
        QString want = expected;
        // The temporary paths are known at run time only, so the table holds prefixes that are
        // swapped here: "qt/qtbase_en.qm" would become b's path plus "/qtbase_en.qm". An empty
        // expectation has no prefix and stays empty.
        want.replace(QLatin1String("ours/"), a.path() + "/").replace(QLatin1String("qt/"), b.path() + "/");
        QCOMPARE(startup::qtTranslationPath(a.path() + "/", b.path() + "/", locale), want);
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
        QTest::newRow("folder without the English file") << QStringList{"zevrin_zh.qm"} << false;
    }
    void translationDirChoice()
    {
        QFETCH(QStringList, filesBeside);
        QFETCH(bool, beside);
        QTemporaryDir app;
        // An empty list leaves the folder out altogether, a case apart from a folder lacking the
        // English file. The folder must exist before the loop, since QFile does not create missing
        // directories.
        if (!filesBeside.isEmpty())
            QVERIFY(QDir(app.path()).mkdir("translations"));
        for (const QString& name : filesBeside) {
            QFile f(app.path() + "/translations/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Both results end in a slash, so a file name can be appended directly. The ":/" prefix is
        // Qt's resource system, meaning files built into the executable.
        QCOMPARE(startup::translationDir(app.path()),
                 beside ? app.path() + "/translations/" : QStringLiteral(":/translations/"));
    }

    // The compiled-in copy holds every language, and each translates.
    void compiledInTranslations_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("folderDialogTitle");
        QTest::newRow("en") << "en" << "Choose the export folder";
        // Traditional and Simplified texts differ, so a row that loaded the other script's file
        // would fail on the title and not pass unnoticed.
        QTest::newRow("zh") << "zh" << QString::fromUtf8("選擇匯出資料夾");
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("選擇匯出資料夾");
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("选择导出文件夹");
        QTest::newRow("zh_SG") << "zh_SG" << QString::fromUtf8("选择导出文件夹");
        QTest::newRow("fr falls back to English") << "fr_FR" << "Choose the export folder";
    }
    void compiledInTranslations()
    {
        QFETCH(QString, language);
        QFETCH(QString, folderDialogTitle);
        // An empty folder makes translationDir choose the compiled-in copy, whatever translations
        // lie beside the test program itself.
        QTemporaryDir noTranslationsBeside;
        const QString dir = startup::translationDir(noTranslationsBeside.path());
        QTranslator t;
        QVERIFY(t.load(startup::appTranslationPath(dir, language)));
        // The source text is a key, not English wording, so English needs a translation file too.
        // A key missing from the file gives an empty string, which matches no row.
        QCOMPARE(t.translate("MainWindow", "chooseOutputDir"), folderDialogTitle);
    }

    void englishTranslationIsBuilt()
    {
        // ZEVRIN_BUILD_DIR has to be a string literal, as it is joined to the rest of the path at
        // compile time.
        const QString path = QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QTranslator t;
        QVERIFY(t.load(path));
        QCOMPARE(t.translate("MainWindow", "chooseOutputDir").isEmpty(), false);
    }
};

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
