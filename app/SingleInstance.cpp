#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace {
constexpr const char* kActivate = "activate\n";
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_lockPath(lockPath(folder))
    , m_lock(new QLockFile(m_lockPath))
{
    // A running copy's lock never turns stale with age, however long it runs; one whose
    // process is gone (killed, crashed, power lost) is stale at once and taken over.
    m_lock->setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            // Whatever the peer writes, a connection is a request for the window; the peer
            // closes it.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            emit activationRequested();
        }
    });
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    if (m_lock->isLocked())
        m_lock->unlock();
}

QString SingleInstance::lockPath(const QString& folder) { return folder + QStringLiteral("/instance.lock"); }

QString SingleInstance::serverName(const QString& folder)
{
    // The folder is the user's own, so its digest names one server per user and installation
    // while keeping the socket's path short.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("zevrin-") + QString::fromLatin1(digest.toHex().left(24));
}

QStringList SingleInstance::fallbackLockPaths(const QString& folder)
{
    // Named after the folder, as the server is: every copy of this user and installation
    // that cannot lock in the folder meets in the same place.
    const QString name = serverName(folder) + QStringLiteral(".lock");
    QStringList paths;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty())
        paths << runtime + QLatin1Char('/') + name;
    paths << QDir::tempPath() + QLatin1Char('/') + name;
    return paths;
}

SingleInstance::Outcome SingleInstance::start()
{
    bool locked = m_lock->tryLock(0);
    // The folder refuses a lock file (a read-only data folder): the same lock elsewhere, so
    // that a second copy is still told apart from the first.
    const QStringList fallbacks = fallbackLockPaths(m_folder);
    for (int i = 0; !locked && m_lock->error() != QLockFile::LockFailedError && i < fallbacks.size(); ++i) {
        qWarning().noquote() << "instance lock: cannot create" << m_lockPath << "error" << int(m_lock->error())
                             << "- trying" << fallbacks.at(i);
        m_lockPath = fallbacks.at(i);
        m_lock.reset(new QLockFile(m_lockPath));
        m_lock->setStaleLockTime(0);
        locked = m_lock->tryLock(0);
    }
    if (locked) {
        listen();
        return Outcome::First;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock can be made anywhere: run rather than refuse to start.
        qWarning() << "instance lock: cannot create" << m_lockPath << "error" << int(m_lock->error());
        return Outcome::First;
    }
    qint64 pid = 0;
    QString host, app;
    m_lock->getLockInfo(&pid, &host, &app);
    qDebug() << "instance lock held by process" << pid << app;
    return askRunningCopy() ? Outcome::HandedOver : Outcome::Unreachable;
}

void SingleInstance::listen()
{
    const QString name = serverName(m_folder);
    // The lock is ours, so a socket under this name is a dead copy's leftover.
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(name))
        qWarning() << "instance server: cannot listen on" << name << m_server.errorString();
}

bool SingleInstance::askRunningCopy()
{
    // The running copy takes the lock a moment before it listens: a refused connection is
    // tried again for a short while.
    const QString name = serverName(m_folder);
    QDeadlineTimer deadline(3000);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::WriteOnly);
        if (socket.waitForConnected(1000)) {
            // The request waits in the socket until the running copy's event loop takes it
            // (after its own start-up, which may be recovering a recording).
            socket.write(kActivate);
            const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (sent)
                return true;
        }
        qDebug() << "instance server:" << name << socket.errorString();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
}
