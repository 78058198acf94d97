#include "app/Startup.h"

#include "mainwindow/MainWindow.h"
#include "recording/RecordingRecovery.h"
#include "settings/CommonQTAppSetting.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QTranslator>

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

QString appTranslationPath(const QString& dir, const QString& language)
{
    const QString path = dir + QStringLiteral("zevrin_") + language + QStringLiteral(".qm");
    if (QFile::exists(path))
        return path;
    return dir + QStringLiteral("zevrin_en.qm");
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
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));

    QApplication app(argc, argv);
    // Desktops that match windows to their entry by this name (Wayland) find its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.zevrin.Zevrin"));
    QTranslator appTranslator;
    QTranslator qtTranslator;

    (void)appTranslator.load(QStringLiteral("zevrin_en"));
    QCoreApplication::installTranslator(&appTranslator);

    const QString dir = translationDir(QCoreApplication::applicationDirPath());
    const QString language = languageOf(QLocale::system().name());

    if (qtTranslator.load(dir + QStringLiteral("qtbase_") + language + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(&qtTranslator);

    qDebug() << "langShort:" << language;
    const QString path = appTranslationPath(dir, language);
    const bool loaded = appTranslator.load(path);
    if (loaded)
        QCoreApplication::installTranslator(&appTranslator);
    qDebug() << "translation:" << path << (loaded ? "loaded" : "not loaded");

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
        result = app.exec();
    }
    return result;
}

} // namespace startup
