#include "app/Startup.h"

#include "app/AppIdentity.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/TerminationRequest.h"
#include "display/LiveView.h"
#include "mainwindow/MainWindow.h"
#include "recording/HeapRelease.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "settings/CommonQTAppSetting.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

// Outside any namespace, as Qt's resource initialisation asks. The compiled translations
// are in the static core library, so nothing would pull them into the program otherwise.
static void initTranslationResource()
{
    Q_INIT_RESOURCE(translations);
}

namespace startup {

QString languageOf(const QString& localeName)
{
    if (localeName.size() <= 2)
        return localeName;
    return localeName.left(2).toLower();
}

QStringList translationNames(const QString& localeName)
{
    QStringList names;
    if (localeName.size() > 2) {
        names << localeName;
        // Regions that read the same script as a file that exists under another region's name.
        static const QHash<QString, QString> sameScript{{QStringLiteral("zh_SG"), QStringLiteral("zh_CN")},
                                                         {QStringLiteral("zh_HK"), QStringLiteral("zh_TW")},
                                                         {QStringLiteral("zh_MO"), QStringLiteral("zh_TW")}};
        const QString alias = sameScript.value(localeName);
        if (!alias.isEmpty())
            names << alias;
    }
    names << languageOf(localeName);
    names.removeDuplicates();
    return names;
}

QString appTranslationPath(const QString& dir, const QString& localeName)
{
    for (const QString& name : translationNames(localeName)) {
        const QString path = dir + QStringLiteral("zevrin_") + name + QStringLiteral(".qm");
        if (QFile::exists(path))
            return path;
    }
    return dir + QStringLiteral("zevrin_en.qm");
}

QString qtTranslationPath(const QString& dir, const QString& qtDir, const QString& localeName)
{
    for (const QString& folder : {dir, qtDir}) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : translationNames(localeName)) {
            const QString path = folder + QStringLiteral("qtbase_") + name + QStringLiteral(".qm");
            if (QFile::exists(path))
                return path;
        }
    }
    return QString();
}

QString translationDir(const QString& appDir)
{
    const QString beside = appDir + QStringLiteral("/translations/");
    if (QFile::exists(beside + QStringLiteral("zevrin_en.qm")))
        return beside;
    initTranslationResource();
    return QStringLiteral(":/translations/");
}

int runApplication(int argc, char* argv[])
{
    {
        // Before anything else: --help and --version need no display, no settings and no window.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const CommandLineResult options =
            parseCommandLine(arguments, QFileInfo(arguments.value(0, QStringLiteral("zevrin"))).fileName());
        if (options.exit) {
            fputs(options.output.toLocal8Bit().constData(), stdout);
            fflush(stdout);
            return options.exitCode;
        }
    }
    returnLargeBlocksWhenFreed();
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
    LiveView::prepareProcess(argc > 0 ? argv[0] : "");

    QApplication app(argc, argv);
    setApplicationIdentity();
    // Made at once: a request that comes during the recovery below waits for the event loop.
    TerminationRequest termination;
    QTranslator appTranslator;
    QTranslator qtTranslator;

    (void)appTranslator.load(QStringLiteral("zevrin_en"));
    QCoreApplication::installTranslator(&appTranslator);

    const QString dir = translationDir(QCoreApplication::applicationDirPath());
    const QString localeName = QLocale::system().name();
    const QString language = languageOf(localeName);

    // Qt's own texts (its dialogs' buttons): from our folder, else from Qt's own
    // (Debian's qttranslations5-l10n).
    const QString qtPath =
        qtTranslationPath(dir, QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/"), localeName);
    if (!qtPath.isEmpty() && qtTranslator.load(qtPath))
        QCoreApplication::installTranslator(&qtTranslator);
    qDebug() << "qt translation:" << (qtPath.isEmpty() ? QStringLiteral("none") : qtPath);

    qDebug() << "langShort:" << language;
    const QString path = appTranslationPath(dir, localeName);
    const bool loaded = appTranslator.load(path);
    if (loaded)
        QCoreApplication::installTranslator(&appTranslator);
    qDebug() << "translation:" << path << (loaded ? "loaded" : "not loaded");

    // One copy per user: a second one would recover the running copy's recording from under
    // it and share its temporary files. The lock is held until this function returns.
    SingleInstance instance(recordingTempFolder());
    switch (instance.start()) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::HandedOver:
        qDebug() << "already running: the running copy was asked to show its window";
        return 0;
    case SingleInstance::Outcome::Unreachable:
        qWarning() << "already running, and the running copy does not answer";
        // No window of this copy exists yet: the box stands alone, with the program's name as title.
        QMessageBox::warning(nullptr, QStringLiteral("Zevrin"), QCoreApplication::translate("MainWindow", "Zevrin 已在執行中"),
                             QMessageBox::Ok);
        return 1;
    }

    // A recording interrupted by a crash or power loss is muxed from its leftovers before
    // the window can start a new one (which would reuse the temporary files).
    const RecoveryResult recovered = recoverInterruptedRecording();
    if (!recovered.recoveredPath.isEmpty())
        qDebug() << "recovered interrupted recording" << recovered.recoveredPath;

    int result = 0;
    {
        MainWindow window;
        window.setWindowState(Qt::WindowMaximized);
        window.show();
        QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
            qDebug() << "a second start asked for the window";
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.show();
            window.raise();
            window.activateWindow();
        });
        // As the close button: the window stops a recording and its file is finished before
        // the process ends. quit() also ends a message box's own loop.
        QObject::connect(&termination, &TerminationRequest::requested, &window, [&window] {
            window.close();
            QCoreApplication::quit();
        });
        result = app.exec();
    }
    return result;
}

} // namespace startup
