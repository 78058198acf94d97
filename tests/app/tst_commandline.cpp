// The program's own options: --help and --version print and end before any window or usage
// report, also without a display; every other argument, Qt's own among them, starts the window.
#include "SanitizedBuild.h"
#include "analytics/HttpPeer.h"
#include "app/CommandLine.h"
#include "app/Version.h"

#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("outcome"); // "help", "version" or "window"
        QTest::newRow("none") << QStringList{} << "window";
        QTest::newRow("--help") << QStringList{"--help"} << "help";
        QTest::newRow("-h") << QStringList{"-h"} << "help";
        QTest::newRow("--version") << QStringList{"--version"} << "version";
        QTest::newRow("-v") << QStringList{"-v"} << "version";
        QTest::newRow("Qt's -platform with a value") << QStringList{"-platform", "xcb"} << "window";
        // One-dash words of Qt that hold the letters of -h and -v.
        QTest::newRow("Qt's -reverse") << QStringList{"-reverse"} << "window";
        QTest::newRow("Qt's -stylesheet") << QStringList{"-stylesheet", "a.qss"} << "window";
        QTest::newRow("Qt's -qwindowtitle") << QStringList{"-qwindowtitle", "x"} << "window";
        QTest::newRow("unknown option") << QStringList{"--fullscreen"} << "window";
        QTest::newRow("a file") << QStringList{"/tmp/a.mp4"} << "window";
        QTest::newRow("help after Qt's options") << QStringList{"-platform", "offscreen", "--help"} << "help";
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << "help";
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, outcome);
        const startup::CommandLineResult r = startup::parseCommandLine(QStringList{"/usr/bin/zevrin"} + args, "zevrin");
        QCOMPARE(r.exit, outcome != QLatin1String("window"));
        QCOMPARE(r.exitCode, 0);
        if (outcome == QLatin1String("help")) {
            QVERIFY(r.output.startsWith(QStringLiteral("Usage: zevrin ")));
            QVERIFY(r.output.contains(QStringLiteral("--version")));
        } else if (outcome == QLatin1String("version")) {
            QCOMPARE(r.output, QStringLiteral("zevrin " ZEVRIN_VERSION "\n"));
        } else {
            QVERIFY(r.output.isEmpty());
        }
    }

    // The built programs themselves, without a display (a window would fail to open) and with
    // the reports allowed towards a local peer: only the text comes, nothing is sent.
    void programsPrintAndSendNothing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        for (const char* p : {"zevrin", "zevrin-demo"}) {
            QTest::addRow("%s --version", p) << p << "--version" << QStringLiteral("%1 " ZEVRIN_VERSION "\n").arg(p);
            QTest::addRow("%s --help", p) << p << "--help" << QStringLiteral("Usage: %1 ").arg(p);
        }
    }
    void programsPrintAndSendNothing()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const QString path = QStringLiteral(ZEVRIN_BUILD_DIR "/") + program;
        if (!QFileInfo::exists(path))
            QSKIP("not built in this configuration (the sanitized builds make only what their tests run)");
        HttpPeer peer;
        QTemporaryDir home;
        QSettings ini(home.path() + "/.config/zevrin.app/Zevrin.ini", QSettings::IniFormat);
        ini.setValue("analyticsConsent", "allowed");
        ini.setValue("analyticsId", "0b6f6c1e-3f4c-4d8e-9a51-2f3b8e1d7c90");
        ini.setValue("analyticsEndpoint", peer.url());
        ini.sync();

        QProcess p;
        QProcessEnvironment env = isolated(home);
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        p.start(path, {option});
        QVERIFY(p.waitForFinished(sanitized::eventMs(15000)));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        QTest::qWait(200);
        QCOMPARE(peer.requests.size(), 0);
    }

    // Qt's own option and one nobody knows: the window opens as without them.
    void otherArgumentsOpenTheWindow()
    {
        const QByteArray out = startDemo({}, {"-platform", "offscreen", "--fullscreen", "x.mp4"});
        QVERIFY2(out.contains("usage reports:"), out.constData());
    }

    // Each language's user gets the file of their language at a real start, Qt's own texts
    // included (from Qt's translations folder, Debian's qttranslations5-l10n).
    void languageAtStart_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("appFile");
        QTest::addColumn<QString>("qtFile"); // empty: none
        QTest::newRow("English") << "en_US.UTF-8" << "zevrin_en.qm" << "qtbase_en.qm";
        QTest::newRow("Greek: English texts, no Qt file") << "el_GR.UTF-8" << "zevrin_en.qm" << "";
        QTest::newRow("Simplified") << "zh_CN.UTF-8" << "zevrin_zh_CN.qm" << "qtbase_zh_CN.qm";
        QTest::newRow("Singapore") << "zh_SG.UTF-8" << "zevrin_zh_CN.qm" << "qtbase_zh_CN.qm";
        QTest::newRow("Traditional") << "zh_TW.UTF-8" << "zevrin_zh.qm" << "qtbase_zh_TW.qm";
    }
    void languageAtStart()
    {
        QFETCH(QString, locale);
        QFETCH(QString, appFile);
        QFETCH(QString, qtFile);
        const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        if (!qtFile.isEmpty() && !QFile::exists(qtDir + "/" + qtFile))
            QSKIP("Qt's translations are not installed (qttranslations5-l10n)");
        const QByteArray out = startDemo({{"LC_ALL", locale}, {"LANG", locale}}, {"-platform", "offscreen"});
        QVERIFY2(out.contains(("/" + appFile + "\" loaded").toUtf8()), out.constData());
        if (qtFile.isEmpty())
            QVERIFY2(out.contains("qt translation: \"none\""), out.constData());
        else
            QVERIFY2(out.contains(("qt translation: \"" + qtDir + "/" + qtFile).toUtf8()), out.constData());
    }

private:
    // The environment of a program run in a home of its own, without a display.
    static QProcessEnvironment isolated(const QTemporaryDir& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.remove("DISPLAY");
        return env;
    }

    // Starts the demo in a home of its own without a display, until its window is made; ends
    // it as a logout would. Returns what it wrote.
    QByteArray startDemo(const QList<QPair<QString, QString>>& extraEnv, const QStringList& args)
    {
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = isolated(home);
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", "/dev/null");
        for (const auto& kv : extraEnv)
            env.insert(kv.first, kv.second);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(ZEVRIN_BUILD_DIR "/zevrin-demo"), args);
        if (!p.waitForStarted())
            return QByteArray("not started");
        QByteArray out;
        // The window's constructor logs the usage reports' answer.
        (void)QTest::qWaitFor([&] { return (out += p.readAll()).contains("usage reports:"); }, sanitized::eventMs(20000));
        const bool running = p.state() == QProcess::Running;
        p.terminate();
        p.waitForFinished(sanitized::eventMs(20000));
        out += p.readAll();
        if (!running || p.exitCode() != 0)
            out += "\n[not running or exit code " + QByteArray::number(p.exitCode()) + "]";
        return running && p.exitCode() == 0 ? out : QByteArray("[failed] ") + out;
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
