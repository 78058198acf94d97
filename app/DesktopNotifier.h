// Tells the desktop that a recording's file is finished, as a notification with an "Open
// folder" action (on Linux org.freedesktop.Notifications on the session bus). Main thread;
// owned by the window. The request is asynchronous with a bound: a notification server that
// never answers costs nothing but a log line. The platform's code is in app/platform/<os>/.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // busAddress: the session bus to talk to; empty for the process's session bus.
    explicit DesktopNotifier(QObject* parent = nullptr, const QString& busAddress = QString());
    ~DesktopNotifier() override;

    // How long a notification request may go unanswered before it counts as not shown.
    static constexpr int kAnswerTimeoutMs = 3000;

public slots:
    // The recording's final file is complete at path.
    void recordingSaved(const QString& path);

signals:
    // The desktop showed it (id is its notification id).
    void shown(uint id);
    // It could not be shown (no bus, no server, no answer in time): the window tells the user
    // itself.
    void notShown(const QString& path);
    // The user chose "Open folder" on it; the folder has been handed to the file manager.
    void folderOpened(const QString& folder);

private slots:
    // The notification server's signals (on Linux; for every program's notifications).
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Opens folder in the desktop's file manager (QDesktopServices); false, with a log line, when
// nothing opened it.
bool openFolderInFileManager(const QString& folder);
