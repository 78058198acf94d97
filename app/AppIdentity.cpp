#include "app/AppIdentity.h"

#include "app/Version.h"

#include <QApplication>
#include <QGuiApplication>

static void initAppResource()
{
    Q_INIT_RESOURCE(app);
}

namespace startup {

QIcon applicationIcon()
{
    initAppResource();
    QIcon fallback;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        fallback.addFile(QStringLiteral(":/app/icons/%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("app.zevrin.Zevrin"), fallback);
}

void setApplicationIdentity()
{
    // The application name stays the program's own ("zevrin", "zevrin-demo"): it names the
    // private data folders (the recording's temporary files) and the X11 window class the
    // desktop entry matches. The organisation is given as a domain only, which names no folder
    // on Linux; an organisation name would move those folders.
    QCoreApplication::setOrganizationDomain(QStringLiteral("zevrin.app"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEVRIN_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zevrin"));
    // Desktops that match windows to their entry by this name (Wayland) find its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.zevrin.Zevrin"));
    QApplication::setWindowIcon(applicationIcon());
}

} // namespace startup
