// A demo program run as a process of its own on an X server: the test's own X server, the child
// process that dies with the test, and the wait for its window to show a live picture (the splash and the connection
// diagram stand still, the simulated dongle's picture keeps changing). Test thread only.
#pragma once

#include "SanitizedBuild.h"
#include "e2e/E2eSupport.h"
#include "e2e/XClient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

namespace e2e {

// A child process that is killed with the test: a test ended by its time-out must not leave
// an X server or the demo behind.
class ChildProcess : public QProcess {
protected:
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

// Starts an X server of the test's own and returns its display name once it takes a
// connection; an empty name when it does not. -noreset: a server resets when its last client
// leaves and refuses connections meanwhile, and the test's own short connections (looking
// for a window, grabbing the screen) would race the demo's first one.
inline std::string startXServer(QProcess& server)
{
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted(sanitized::eventMs()))
        return {};
    // The server writes its display number to the descriptor given, here its output.
    (void)QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; },
                          sanitized::eventMs());
    const QByteArray number = server.readLine().trimmed();
    if (number.isEmpty())
        return {};
    // The number comes when the server listens; a connection is what the demo needs.
    const std::string display = ":" + number.toStdString();
    if (!QTest::qWaitFor([&] { return xclient::canConnect(display); }, sanitized::eventMs()))
        return {};
    return display;
}

inline QImage toImage(const std::vector<uint32_t>& px, int width, int height)
{
    if (px.size() != size_t(width) * height)
        return QImage();
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::copy(px.begin() + ptrdiff_t(y) * width, px.begin() + ptrdiff_t(y + 1) * width,
                  reinterpret_cast<uint32_t*>(img.scanLine(y)));
    return img;
}

inline QImage grabWindow(const std::string& display, const xclient::WindowInfo& win)
{
    return toImage(xclient::grabScreen(display, win.x, win.y, win.width, win.height), win.width, win.height);
}

// What waitForLivePicture saw: the process's window and its last picture.
struct LiveWindow {
    xclient::WindowInfo window;
    QImage lastPicture;
    bool live = false;
    QString failure; // why not, when not live
};

// Waits for the process's window (a first start makes the simulated dongle's pictures before
// the window shows: on two busy cores that alone takes tens of seconds), then for the picture,
// looked at every quarter second, to have changed four times (within `liveMs`): a frozen
// picture does not, and a slow machine's fewer pictures a second still do. Stops early when
// the process ends.
inline LiveWindow waitForLivePicture(const std::string& display, const QProcess& process,
                                     int liveMs = sanitized::eventMs())
{
    LiveWindow out;
    const long pid = long(process.processId());
    QElapsedTimer t;
    t.start();
    while ((out.window = xclient::findWindowOfProcess(display, pid)).id == 0) {
        if (process.state() != QProcess::Running || t.elapsed() > sanitized::eventMs()) {
            out.failure = process.state() != QProcess::Running ? QStringLiteral("the process ended before its window showed")
                                                               : QStringLiteral("no window of the process");
            return out;
        }
        QTest::qWait(100);
    }
    if (out.window.width < 640 || out.window.height < 400) {
        out.failure = QStringLiteral("window too small: %1x%2").arg(out.window.width).arg(out.window.height);
        return out;
    }
    QImage last = grabWindow(display, out.window);
    int changing = 0;
    t.restart();
    while (changing < 4 && t.elapsed() < liveMs) {
        QTest::qWait(250);
        if (process.state() != QProcess::Running) {
            out.failure = QStringLiteral("the process ended while its picture was awaited");
            return out;
        }
        out.window = xclient::findWindowOfProcess(display, pid);
        const QImage now = grabWindow(display, out.window);
        if (pictureDifference(last, now) > 0.3)
            ++changing;
        last = now;
    }
    out.lastPicture = last;
    out.live = changing >= 4;
    if (!out.live)
        out.failure = QStringLiteral("no live picture on the screen");
    return out;
}

} // namespace e2e
