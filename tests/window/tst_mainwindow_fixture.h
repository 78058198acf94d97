// Shared set-up of the main window tests: a private settings folder, the simulated dongle,
// and helpers that drive the window to its live state. Main thread only.
#pragma once

#include "capture/AudioVideoThread.h"
#include "capture/sim/SimulatedDongle.h"
#include "display/LiveView.h"
#include "display/ZevViewer.h"
#include "mainwindow/MainWindow.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"
#include "SanitizedBuild.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace wtest {

enum class Sound {
    Discarded, // played into a file sink: leaves the shared sound server to the sound tests
    Server,    // played on the default output (the virtual speaker in the test environment)
};

// Once per test process, before the first window: settings in a private folder, analytics to
// a closed loopback port, the simulated dongle installed and plugged in.
inline void setUpProcess(QTemporaryDir& configDir, Sound sound)
{
    if (sound == Sound::Discarded) {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir.path());
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
    AppSetting::setString("analyticsEndpoint", "http://127.0.0.1:9");
    sim::install();
    sim::setPlugged(true);
}

// The hotkey file as a fresh store would see it (written by the window's store on sync).
inline QString hotkeyFile(const QTemporaryDir& configDir)
{
    return configDir.path() + QStringLiteral("/zevrin_setting/user_define_key.ini");
}

// The window at its smallest size: the software renderer then paints a quarter of the pixels,
// which keeps parallel tests from starving each other.
inline std::unique_ptr<MainWindow> openWindow()
{
    // The window posts analytics from its constructor on: a test that skipped setUpProcess
    // (or replaced the settings) would reach the real host. Stop before it can.
    const QUrl endpoint(settingString("analyticsEndpoint"));
    if (endpoint.host() != QLatin1String("127.0.0.1"))
        qFatal("window tests need analytics on a closed loopback port, not \"%s\"",
               qPrintable(endpoint.toString()));
    std::unique_ptr<MainWindow> w(new MainWindow());
    w->resize(960, 540);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get(), sanitized::eventMs()))
        qWarning("main window not exposed");
    return w;
}

// Runs detection ticks itself (instead of waiting up to 2 s for the timer) until a picture
// is live. Returns false on time-out.
inline bool waitLive(MainWindow& w, int timeoutMs = 8000)
{
    timeoutMs = sanitized::eventMs(timeoutMs);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (w.isStreaming() && !w.isStreamStopped() && !w.ui.glHolder->isHidden())
            return true;
        if (!w.captureThread())
            w.checkDeviceAndTryConnect();
        QTest::qWait(30);
    }
    return false;
}

// Waits until the window has dropped its current capture thread. The window's own detection
// tick may already have started the next one by then.
inline bool waitThreadGone(MainWindow& w, int timeoutMs = 10000)
{
    // Guarded: the next thread may be allocated at the old one's address, which a plain
    // pointer comparison would take for the old thread still being there.
    const QPointer<AudioVideoThread> old = w.captureThread();
    auto gone = [&] { return old.isNull() || w.captureThread() != old.data(); };
    timeoutMs = sanitized::eventMs(timeoutMs);
    QElapsedTimer t;
    t.start();
    while (!gone() && t.elapsed() < timeoutMs)
        QTest::qWait(20);
    return gone();
}

// Snapshots are written on a worker thread: waits until every one clicked so far is written
// (or has failed) and the window has handled it. False on time-out.
inline bool waitSnapshots(MainWindow& w, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return w.pendingSnapshots() == 0; }, sanitized::eventMs(timeoutMs));
}

// Waits until the view has painted a picture from the current stream and grabs it.
inline QImage grabView(MainWindow& w)
{
    QTest::qWait(60);
    return w.videoView()->grabFramebuffer();
}

inline double meanLuma(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < img.height(); y += 4) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 4) {
            sum += 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

// Any dialog or message box that has been shown to the user.
inline bool anyDialogVisible()
{
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && qobject_cast<QDialog*>(top))
            return true;
    }
    return false;
}

// Answers every message box that opens (with OK) and remembers their texts.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher()
    {
        m_poll.setInterval(30);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            titles << box->windowTitle();
            parents << box->parentWidget();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        m_poll.start();
    }
    QStringList texts;
    QStringList titles;
    QList<QWidget*> parents;

private:
    QTimer m_poll;
};

} // namespace wtest
