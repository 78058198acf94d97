#include "app/CommandLine.h"

#include "app/Version.h"

#include <QCommandLineParser>

namespace startup {

CommandLineResult parseCommandLine(const QStringList& arguments, const QString& programName)
{
    QCommandLineParser parser;
    // One dash starts a long option, as in Qt's own (-platform, -reverse): compacted short
    // options would read -reverse as -r -e -v ... and take it for --version.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // Unknown options and values are Qt's or nobody's: they start the window as before.
    (void)parser.parse(arguments);

    CommandLineResult result;
    if (parser.isSet(help)) {
        result.exit = true;
        result.output = QStringLiteral(
                            "Usage: %1 [options] [Qt options]\n"
                            "%2\n"
                            "\n"
                            "Options:\n"
                            "  -h, --help     Show this help and exit.\n"
                            "  -v, --version  Show the version and exit.\n"
                            "\n"
                            "Any other argument is left to Qt, for example -platform wayland or -display :1.\n"
                            "Without options the window opens; see zevrin(1).\n")
                            .arg(programName,
                                 programName.endsWith(QLatin1String("-demo"))
                                     ? QStringLiteral("Zevrin with a simulated USB HDMI capture dongle plugged in.")
                                     : QStringLiteral("Watch, record and snapshot the picture of a USB HDMI capture dongle."));
    } else if (parser.isSet(version)) {
        result.exit = true;
        result.output = programName + QStringLiteral(" " ZEVRIN_VERSION "\n");
    }
    return result;
}

} // namespace startup
