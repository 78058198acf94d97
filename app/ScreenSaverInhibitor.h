// Keeps the desktop's screen saver and screen lock off while the window wants it (the live
// picture, a recording): the player's controller talks to the console, so the desktop sees no
// input. Main thread; owned by the window. Requests to the desktop are asynchronous with a
// bound, so nothing here waits on it; without a desktop service it does nothing and says so
// once in the log. The platform's code is in app/platform/<os>/.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    // How the screen saver is held off at the moment.
    enum class Method {
        None,        // nothing held (not asked, or no service took it)
        ScreenSaver, // org.freedesktop.ScreenSaver.Inhibit
        Portal,      // the desktop portal's Inhibit (sandboxes, desktops without the former)
        System,      // the operating system's own call (Windows)
    };

    // busAddress: the session bus to talk to; empty for the process's session bus.
    explicit ScreenSaverInhibitor(QObject* parent = nullptr, const QString& busAddress = QString());
    ~ScreenSaverInhibitor() override;

    // Hold the screen saver off (on) or let it go (off). Cheap when nothing changes: the
    // window calls it with every picture.
    void setInhibited(bool on);
    bool wanted() const { return m_wanted; }
    Method method() const;

    static const char* toString(Method method);

signals:
    // The hold the desktop granted changed (the answer arrived, or it was released).
    void methodChanged(ScreenSaverInhibitor::Method method);

private:
    struct Private;
    std::unique_ptr<Private> d;
    bool m_wanted = false;
    void apply();
};
