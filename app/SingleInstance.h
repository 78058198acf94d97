// One running copy of the application per user: a lock file in the private temporary folder
// (in the runtime or the system's temporary folder when that one refuses it), held from
// start-up until the process ends, and a local server through which a second start
// asks the running copy to bring its window to the front. Main thread; start() runs before
// the recovery of an interrupted recording, so that no start touches a running copy's files.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // this copy holds the lock (a dead copy's lock was taken over) and listens
        HandedOver,  // another copy runs and was asked to show its window
        Unreachable, // another copy holds the lock but cannot be reached
    };

    // folder: the private temporary folder the lock guards (recordingTempFolder()).
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or, when a live copy holds it, asks that copy to come to the front.
    Outcome start();

    // The lock file inside folder, and the local server's name for that folder.
    static QString lockPath(const QString& folder);
    static QString serverName(const QString& folder);
    // Where the lock goes when folder refuses it, in the order tried.
    static QStringList fallbackLockPaths(const QString& folder);
    // The lock file this copy holds or tried last.
    QString heldLockPath() const { return m_lockPath; }

signals:
    // A later start asked for the window (emitted on the main thread, from the event loop).
    void activationRequested();

private:
    bool askRunningCopy();
    void listen();

    QString m_folder;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};
