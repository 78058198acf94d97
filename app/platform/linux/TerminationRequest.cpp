#include "app/TerminationRequest.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kCaught[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write; the main thread's notifier reads. One watcher per process.
int s_pipe[2] = {-1, -1};

void onSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request: dropping this one loses nothing.
    (void)!::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

void restoreDefaults()
{
    for (int number : kCaught)
        std::signal(number, SIG_DFL);
}

QString nameOf(int number)
{
    switch (number) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(number);
    }
}

} // namespace

TerminationRequest::TerminationRequest(QObject* parent)
    : QObject(parent)
{
    if (s_pipe[0] >= 0) {
        qWarning() << "TerminationRequest: a second watcher is not made; the first one answers";
        return;
    }
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        qWarning() << "TerminationRequest: pipe2 failed:" << std::strerror(err) << err;
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequest::onReadable);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls carry on: the main thread's own waits must not fail for it.
    action.sa_flags = SA_RESTART;
    for (int number : kCaught) {
        if (::sigaction(number, &action, nullptr) != 0) {
            const int err = errno;
            qWarning() << "TerminationRequest: sigaction" << nameOf(number) << "failed:" << std::strerror(err) << err;
        }
    }
    m_watching = true;
}

TerminationRequest::~TerminationRequest()
{
    if (!m_watching)
        return;
    restoreDefaults();
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationRequest::onReadable()
{
    unsigned char byte = 0;
    const ssize_t got = ::read(s_pipe[0], &byte, 1);
    if (got != 1)
        return;
    // Only the first request closes the application; a second one should not wait for it.
    m_notifier->setEnabled(false);
    restoreDefaults();
    const QString what = nameOf(byte);
    qDebug() << "TerminationRequest:" << what << "received: closing (another one ends the process at once)";
    emit requested(what);
}
