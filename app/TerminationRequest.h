// The desktop's request to end the process (on Linux SIGTERM, SIGINT and SIGHUP: a logout, a
// service manager, a terminal's ^C) as a Qt signal on the main thread, so that the application
// closes as its window's close button does and a running recording is finished. One object per
// process, made on the main thread after the application object; a second request ends the
// process at once (what reached the disk is recovered at the next start).
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationRequest : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequest(QObject* parent = nullptr);
    ~TerminationRequest() override;

    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

signals:
    // The first request, with its signal's name ("SIGTERM").
    void requested(const QString& what);

private:
    void onReadable();

    bool m_watching = false; // false: the pipe or a handler could not be set up (logged)
    QSocketNotifier* m_notifier = nullptr;
};
