// Keeps QSettings from deserializing values in this program's INI files. The program writes
// numbers, booleans and text only; a "@Variant(...)" value (a damaged or hand-edited file) is
// turned by Qt into any type it knows, and a damaged one crashes the program at every start.
// Main thread, before the store of the file is opened.
#pragma once

#include <QSettings>
#include <QString>

namespace inifile {

// Rewrites the INI file at path without the lines whose value Qt would read as a serialized
// value (after its quotes, escapes and list commas); returns how many went. Every other
// byte stays; a file without such a line is not touched.
int dropSerializedValues(const QString& path);

// dropSerializedValues on the file of the INI store of scope, organization and application
// (its place as QSettings finds it, also after QSettings::setPath).
int guardStore(QSettings::Scope scope, const QString& organization, const QString& application);

} // namespace inifile
