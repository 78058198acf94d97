// A minimal HTTP/1.1 peer on a loopback port for the usage reports' requests. Main thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// One parsed request; a default one, with empty method and path, is byPath's answer for no match.
struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// A minimal HTTP/1.1 peer: buffers each request until Content-Length bytes have arrived.
class HttpPeer : public QObject {
public:
    QTcpServer server;
    // Complete requests only, in the order they were completed.
    QList<Request> requests;

    HttpPeer()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // One buffer per connection, since a request may arrive over several readyRead
                // signals; the disconnected handler frees it.
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // One read may bring several requests, so parsing goes on until the rest is
                    // incomplete.
                    for (;;) {
                        const int end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        Request r;
                        const QList<QByteArray> lines = buffer->left(end).split('\n');
                        // value() gives an empty array for a missing part, so a malformed first
                        // line does not index out of range.
                        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                        r.method = first.value(0);
                        r.path = first.value(1);
                        for (int i = 1; i < lines.size(); ++i) {
                            const int colon = lines[i].indexOf(':');
                            if (colon > 0)
                                r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                                 lines[i].mid(colon + 1).trimmed());
                        }
                        const int length = r.headers.value("content-length").toInt();
                        // With the blank line at 100 and a length of 20, 124 bytes are needed;
                        // until then nothing is consumed and the headers are parsed anew next
                        // time.
                        if (buffer->size() < end + 4 + length)
                            return;
                        r.body = buffer->mid(end + 4, length);
                        buffer->remove(0, end + 4 + length);
                        requests.append(r);
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n1");
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    // Deferred, because the socket is still emitting this signal.
                    s->deleteLater();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    Request byPath(const QByteArray& path) const
    {
        // For a repeated path the earliest request wins.
        for (const Request& r : requests)
            if (r.path == path)
                return r;
        return Request();
    }
};

} // namespace
