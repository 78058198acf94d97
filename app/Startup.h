// Process start: the steps of main shared by the application and the demo, and the
// translation file choice. Main thread.
#pragma once

#include <QString>
#include <QStringList>

namespace startup {

// The language part of a locale name: its first two characters, lower-cased; a name of
// two characters or fewer is used unchanged.
QString languageOf(const QString& localeName);

// The names a translation file is looked for under, most precise first: the full locale name
// ("zh_CN"), the region of the same script that has a file (zh_SG reads zh_CN, zh_HK and zh_MO
// read zh_TW), then the language ("zh").
QStringList translationNames(const QString& localeName);

// The application's translation file in dir (ending in "/") for a locale name (or a bare
// language): the first "zevrin_<name>.qm" of translationNames that exists there, else
// "zevrin_en.qm".
QString appTranslationPath(const QString& dir, const QString& localeName);

// Qt's own translation for a locale name: the first "qtbase_<name>.qm" in dir, else in qtDir
// (Qt's translations folder); both end in "/". Empty when neither has one.
QString qtTranslationPath(const QString& dir, const QString& qtDir, const QString& localeName);

// The folder the translations are read from: the "translations" folder beside the program
// (appDir, without a trailing "/") when it holds the English file, as in the build tree; else
// the copy compiled into the program, ":/translations/", as for an installed program, whose
// folder (/usr/bin) holds no translations. Ends in "/".
QString translationDir(const QString& appDir);

// Installs the settings store, creates the application and its translators, makes sure no
// other copy of the user's runs (handing over to it: 0; it does not answer: 1), recovers an
// interrupted recording, creates the main window and runs the event loop; SIGTERM, SIGINT and
// SIGHUP close the window as its close button does. Returns the loop's result.
int runApplication(int argc, char* argv[]);

} // namespace startup
