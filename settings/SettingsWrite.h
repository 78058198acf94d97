// Whether a settings store's file took what was written: QSettings keeps a refused write in
// memory only, so without this check a change is lost at the next start without a word.
// Main thread. The first refused file of the process is handed to the handler the window
// installs (kept until one is installed); later refusals are logged only.
#pragma once

#include <QString>

#include <functional>

class QSettings;

namespace settingswrite {

// Syncs store and checks its status. True when the file holds the values now.
bool syncAndCheck(QSettings& store);

// Called with the file's path for the first refused write (at once when one came before the
// handler), until it returns true: the user was told. An empty handler removes it.
void setFailureHandler(std::function<bool(const QString& file)> handler);

} // namespace settingswrite
