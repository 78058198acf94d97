// The program's own command-line options, read before the application object exists (so that
// they work without a display): --help and --version print and end the process before any
// window or report. Every other argument is left as it is, for Qt (-platform, -display, ...).
// Main thread.
#pragma once

#include <QString>
#include <QStringList>

namespace startup {

struct CommandLineResult {
    bool exit = false;  // the process ends now, with exitCode, after printing output
    int exitCode = 0;
    QString output;     // for the standard output
};

// arguments: the whole argv, the program first. programName: "zevrin" or "zevrin-demo".
CommandLineResult parseCommandLine(const QStringList& arguments, const QString& programName);

} // namespace startup
