#include "app/Startup.h"

#include "mainwindow/MainWindow.h"
#include "recording/RecordingRecovery.h"
#include "settings/CommonQTAppSetting.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QTranslator>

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

int runApplication(int argc, char* argv[])
{
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));

    QApplication app(argc, argv);
    QTranslator appTranslator;
    QTranslator qtTranslator;

    (void)appTranslator.load(QStringLiteral("zevrin_en"));
    QCoreApplication::installTranslator(&appTranslator);

    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/translations/");
    const QString language = languageOf(QLocale::system().name());

    if (qtTranslator.load(dir + QStringLiteral("qtbase_") + language + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(&qtTranslator);

    qDebug() << "langShort:" << language;
    const QString path = appTranslationPath(dir, language);
    if (appTranslator.load(path))
        QCoreApplication::installTranslator(&appTranslator);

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
