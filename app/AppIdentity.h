// The application's name, organisation, version and window icon, set once on the application
// object right after it is made. Main thread.
#pragma once

#include <QIcon>

namespace startup {

// The icon every window of the program shows: the installed theme's icon when there is one,
// else the same pictures compiled into the program.
QIcon applicationIcon();
void setApplicationIdentity();

} // namespace startup
