// The analytics client against a local HTTP peer: the two requests of a start, the body
// encoding, the reply lines, the endpoint rule and the logger's forwarding.
#include "SanitizedBuild.h"
#include "analytics/DebugLogger.h"
#include "analytics/MixpanelClient.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {

// One parsed request as the peer saw it. The body is kept as received, still percent-encoded, so
// tests can compare it byte for byte. A default-constructed one has all fields empty.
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
    QList<Request> requests;

    HttpPeer()
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; url()
        // reads the chosen one back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // One buffer per connection: readyRead may bring half a request or several, so
                // unread bytes must survive between calls. The disconnected handler below frees
                // it.
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    // A kept-open connection can deliver more than one request in a single read,
                    // so this goes round until what is left is incomplete. Returning keeps those
                    // bytes for the next readyRead.
                    for (;;) {
                        const int end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        Request r;
                        // Splitting at the line feed leaves a carriage return on the lines;
                        // trimmed() takes it off here and in the header values.
                        const QList<QByteArray> lines = buffer->left(end).split('\n');
                        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                        r.method = first.value(0);
                        r.path = first.value(1);
                        for (int i = 1; i < lines.size(); ++i) {
                            const int colon = lines[i].indexOf(':');
                            if (colon > 0)
                                r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                                 lines[i].mid(colon + 1).trimmed());
                        }
                        // Without the header, value() is empty and toInt() gives 0: the request
                        // then counts as complete where its headers end.
                        const int length = r.headers.value("content-length").toInt();
                        // The 4 is the blank line's "\r\n\r\n". With end at 100 and a length of
                        // 20, the request is whole once 124 bytes are buffered.
                        if (buffer->size() < end + 4 + length)
                            return;
                        r.body = buffer->mid(end + 4, length);
                        // Takes off just this request; bytes after it are the start of the next
                        // one.
                        buffer->remove(0, end + 4 + length);
                        requests.append(r);
                        // The stated length matches the one-byte body "1", so the client sees the
                        // reply end without the connection having to close.
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n1");
                    }
                });
                // deleteLater() rather than delete, because this runs inside a signal of the very
                // socket being removed.
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // The first request whose path matches exactly. If there is none, an empty Request comes back,
    // so a comparison against real content fails instead of reading out of range.
    Request byPath(const QByteArray& path) const
    {
        for (const Request& r : requests)
            if (r.path == path)
                return r;
        return Request();
    }
};

// Filled by captureMessages() and emptied by init(), so the counts checked in a test cover that
// test or data row alone.
QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

// Percent-encoding written out here so the test does not trust the code under test.
QByteArray percentEncode(const QByteArray& in)
{
    QByteArray out;
    // The unsigned type matters: a byte from 0x80 up would be negative as a signed char and come
    // out of number() wrong.
    for (unsigned char c : in) {
        // Letters, digits and these four marks pass through; the rest become % and two upper-case
        // digits. A line feed is 10, so "a", padded to "0a", gives %0A; a space gives %20, not a
        // plus sign.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            out.append(char(c));
        else
            out.append('%').append(QByteArray::number(c, 16).rightJustified(2, '0').toUpper());
    }
    return out;
}

// The token expected in both payloads; tests also check that it never reaches the captured log.
const char* kToken = "3a7f0c92e4b15d68a0c3f7e219b48d50";

} // namespace

// The tests that send put the peer's address in the store, then initialize a client, since
// initialize() already sends the profile to /engage; track() adds a request to /track. Peer and
// client share the test's thread, so neither gets anywhere unless the event loop runs, which the
// QTRY macros see to. The endpoint stays in the store after a test, so a new test that sends must
// set its own.
class TestAnalytics : public QObject {
    Q_OBJECT
private:
    // Holds the settings files of the run, away from the user's own, and is deleted with the test
    // object.
    QTemporaryDir m_config;
    CommonQTAppSetting* m_store = nullptr;

private slots:
    void initTestCase()
    {
        // Comes before the store is made: setPath() does not affect QSettings objects that already
        // exist.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        m_store = new CommonQTAppSetting("Zevrin");
        AppSetting::setInstance(m_store);
        qInstallMessageHandler(captureMessages);
    }

    // QtTest calls this before each test function and each data row.
    void init() { g_messages.clear(); }

    void startSendsProfileThenAppOpen()
    {
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        // Declared before the client, so it is destroyed after it; the client's network manager is
        // a child of this object.
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        client.track(QStringLiteral("app open"));
        // Two requests: the profile from initialize() and the event from track().
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));

        const QByteArray id = client.distinctId().toUtf8();
        // The id stands for the machine's address without telling it: the SHA-256 of the
        // address's text, cut to 32 lower-case hexadecimal digits.
        const QString address = MixpanelClient::firstHardwareAddress();
        // A machine without a hardware address has an empty id, which the hash rule does not
        // cover.
        if (!address.isEmpty()) {
            QCOMPARE(id, QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(id)).hasMatch());
        }
        // Looked up by path, not by position: the two requests may travel on separate connections
        // and arrive in either order.
        const Request profile = peer.byPath("/engage");
        const Request event = peer.byPath("/track");
        for (const Request& r : {profile, event}) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.headers.value("accept"), QByteArray("text/plain"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        }
        // The exact text of an indented JSON document: four spaces a level, keys in sorted order,
        // a final line feed. The body is compared byte for byte, so a compact layout or another
        // key order fails.
        const QByteArray profileJson = "{\n"
                                       "    \"$distinct_id\": \"" + id + "\",\n"
                                       "    \"$set\": {\n"
                                       "        \"$email\": \"player@zevrin.app\",\n"
                                       "        \"$name\": \"" + id + "\"\n"
                                       "    },\n"
                                       "    \"$token\": \"" + kToken + "\"\n"
                                       "}\n";
        // The "data=" form key stays as it is; percent-encoding applies to the JSON after it.
        QCOMPARE(profile.body, "data=" + percentEncode(profileJson));
        QVERIFY(profile.body.contains("%24token")); // dollar signs escaped
        QVERIFY(profile.body.contains("%0A%20%20%20%20")); // line breaks and indentation
        const QByteArray eventJson = "{\n"
                                     "    \"event\": \"app open\",\n"
                                     "    \"properties\": {\n"
                                     "        \"distinct_id\": \"" + id + "\",\n"
                                     "        \"platform\": \"linux\",\n"
                                     "        \"token\": \"" + kToken + "\"\n"
                                     "    }\n"
                                     "}\n";
        QCOMPARE(event.body, "data=" + percentEncode(eventJson));

        // The peer having the requests does not mean the client has handled the replies, so the
        // log lines are waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(g_messages.filter(QStringLiteral("status code=")).size() == 2, sanitized::eventMs(5000));
        QCOMPARE(g_messages.filter(QStringLiteral("status code= 200")).size(), 2);
        QCOMPARE(g_messages.filter(QStringLiteral("reason=")).size(), 2);
        QCOMPARE(g_messages.filter(QStringLiteral("Failed: ")).size(), 0);
        QVERIFY(g_messages.filter(QString::fromLatin1(kToken)).isEmpty());
        // In the body an address would have its colons as %3A, so that form is searched for. An
        // empty address is let through first because contains() is true for an empty text.
        QVERIFY(address.isEmpty() || !profile.body.contains(QUrl::toPercentEncoding(address)));
        // Each finished reply is gone; the manager holds none of them any more.
        auto* manager = owner.findChild<QNetworkAccessManager*>();
        QVERIFY(manager);
        // Replies are children of the manager that made them, and a deferred deletion happens in
        // the event loop, hence a wait and not a plain check.
        QTRY_VERIFY_WITH_TIMEOUT(manager->findChildren<QNetworkReply*>().isEmpty(), sanitized::eventMs());
    }

    void distinctIdIsAHashOfTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // Digests worked out apart from the code: printf %s ADDRESS | sha256sum | cut -c1-32
        QTest::newRow("ethernet") << "00:1A:2B:3C:4D:5E" << "f57b6b8d2f6806e3d83456df5ea77622";
        // The hash is over the text as given, without evening out case, so a change in how the
        // address is written changes the id of the same machine.
        QTest::newRow("lower case is another text") << "00:1a:2b:3c:4d:5e" << "64504fb15fd0b984adcc010c02dd2e89";
        // An empty address stays empty; it is not turned into the digest of an empty text.
        QTest::newRow("no address") << "" << "";
    }

    void distinctIdIsAHashOfTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(MixpanelClient::distinctIdOf(address), expected);
    }

    // Switched off in the general store, the client makes no request at all; absent or true,
    // it sends as usual.
    void disabledSendsNothing()
    {
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        AppSetting::setBool("analyticsEnabled", false);
        {
            // This scope ends the disabled client before the next one starts. The peer lives on,
            // so any request from here would spoil the counts below.
            QObject owner;
            MixpanelClient client;
            client.initialize(&owner);
            client.track(QStringLiteral("app open"));
            QJsonObject props{{"fps", 30}};
            client.track(QStringLiteral("FPS info"), props);
            // post() makes its reply at once: none made means nothing will be sent.
            QVERIFY(owner.findChildren<QNetworkReply*>().isEmpty());
        }
        AppSetting::setBool("analyticsEnabled", true);
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        // Just the new client's profile: the event tracked while switched off is not kept and sent
        // later.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 1, sanitized::eventMs());
        QCOMPARE(peer.requests.first().path, QByteArray("/engage"));
        // Covers the absent key with the same running client, and leaves the store without the
        // switch for the tests that follow.
        AppSetting::removeKey("analyticsEnabled");
        client.track(QStringLiteral("app open"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs());
    }

    void trackedPropertiesTakeTheClientsStandardMembers()
    {
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        // Three names clash with members the client sets itself, and its values must win; "fps"
        // does not clash and must arrive unchanged.
        QJsonObject props{{"token", "mine"}, {"platform", "amiga"}, {"distinct_id", "x"}, {"fps", 30}};
        client.track(QStringLiteral("FPS info"), props);
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        // mid(5) drops the five characters of "data=" before the JSON is decoded.
        const QByteArray body = QByteArray::fromPercentEncoding(peer.byPath("/track").body.mid(5));
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const QJsonObject sent = json.value("properties").toObject();
        QCOMPARE(sent.value("token").toString(), QString::fromLatin1(kToken));
        QCOMPARE(sent.value("platform").toString(), QStringLiteral("linux"));
        QCOMPARE(sent.value("distinct_id").toString(), client.distinctId());
        QCOMPARE(sent.value("fps").toInt(), 30);
    }

    void loggerJoinsTagAndMessage()
    {
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        // The logger is shared by the whole process, so the client is detached again below while
        // it still exists.
        DebugLogger::instance()->setClient(&client);
        emit DebugLogger::instance()->sigLogMsg(QStringLiteral("Record"), QStringLiteral("start"));
        // The connection is queued: nothing is sent before the event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        DebugLogger::instance()->setClient(nullptr);
        const QByteArray body = QByteArray::fromPercentEncoding(peer.byPath("/track").body.mid(5));
        // Tag and message are joined without a separator.
        QCOMPARE(QJsonDocument::fromJson(body).object().value("event").toString(), QStringLiteral("Recordstart"));
    }

    void refusedConnectionWritesNoStatus()
    {
        quint16 port;
        {
            // Listening and then closing yields a port number that was free a moment ago, so a
            // connection to it is refused.
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost, 0));
            port = s.serverPort();
        }
        AppSetting::setString("analyticsEndpoint", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8().constData());
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        QTRY_VERIFY_WITH_TIMEOUT(!g_messages.filter(QStringLiteral("Failed: ")).isEmpty(), sanitized::eventMs(10000));
        QVERIFY(g_messages.filter(QStringLiteral("status code=")).isEmpty());
        // An empty string is logged as two quotes. value(0) gives an empty text if no such line
        // came, which fails the comparison.
        QCOMPARE(g_messages.filter(QStringLiteral("reason=")).value(0), QStringLiteral("reason= \"\""));
    }

    void onlyHttpsOrLoopbackIsUsed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.net" << true;
        QTest::newRow("plain http elsewhere") << "http://api.example.net" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        // The brackets belong to the URL's notation; QUrl::host() gives the address without them.
        QTest::newRow("http ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http localhost") << "http://localhost" << true;
        // The whole host name has to match: one that merely begins with a loopback name is an
        // outside machine.
        QTest::newRow("http lookalike") << "http://localhost.example.net" << false;
        QTest::newRow("http 127.0.0.1 lookalike") << "http://127.0.0.1.example.net" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("garbage") << "::not a url::" << false;
    }

    void onlyHttpsOrLoopbackIsUsed()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // A path and a fragment are added so the rule is tried on a full request address, where
        // neither may sway the answer.
        QCOMPARE(MixpanelClient::isAllowedEndpoint(QUrl(url + "/track#live-event")), allowed);
    }

    void refusedEndpointSendsNothing()
    {
        AppSetting::setString("analyticsEndpoint", "http://analytics.example.net");
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        client.track(QStringLiteral("app open"));
        // There is no event to wait for when nothing should happen, so a fixed time is given for a
        // stray reply to show up.
        QTest::qWait(200);
        // One refusal for the profile and one for the event: the endpoint is checked per request.
        QCOMPARE(g_messages.filter(QStringLiteral("endpoint refused")).size(), 2);
        QVERIFY(g_messages.filter(QStringLiteral("reason=")).isEmpty());
        QVERIFY(g_messages.filter(QString::fromLatin1(kToken)).isEmpty());
    }

    // Only loopback interfaces: run this same test in a fresh network namespace.
    void loopbackOnlyMachineSendsEmptyId()
    {
        // The variable marks the child run, which does the real checks and returns here; without
        // it the child would go on to start another child.
        if (qEnvironmentVariableIsSet("ZEVRIN_IN_NETNS")) {
            QVERIFY(MixpanelClient::firstHardwareAddress().isEmpty());
            HttpPeer peer;
            AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
            QObject owner;
            MixpanelClient client;
            client.initialize(&owner);
            client.track(QStringLiteral("app open"));
            QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
            const QByteArray body = QByteArray::fromPercentEncoding(peer.byPath("/engage").body.mid(5));
            const QJsonObject json = QJsonDocument::fromJson(body).object();
            QCOMPARE(json.value("$distinct_id").toString(), QString());
            QCOMPARE(json.value("$set").toObject().value("$name").toString(), QString());
            return;
        }
        if (geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
            QSKIP("needs root and unshare to make a loopback-only network namespace");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZEVRIN_IN_NETNS", "1");
        child.setProcessEnvironment(env);
        // Puts error output into the same stream, so readAll() below sees both a refusal by
        // unshare and the child's test report.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A new namespace has its loopback interface down, so it is brought up before the peer can
        // be reached. The program's path arrives as $0, which spares quoting it inside the
        // command, and exec makes the shell's exit code the test program's own. The function name
        // limits the child to this test.
        child.start("unshare", {"-n", "sh", "-c", "ip link set lo up && exec \"$0\" loopbackOnlyMachineSendsEmptyId",
                                QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(sanitized::eventMs(30000)));
        const QByteArray out = child.readAll();
        // Even root may lack this right, in a container for instance; that is a skip, so it is
        // looked at before the exit code.
        if (out.contains("Operation not permitted"))
            QSKIP("network namespaces are not permitted here");
        // A QtTest program exits with its number of failures, so 0 is a pass; otherwise the
        // child's report becomes the message.
        QVERIFY2(child.exitCode() == 0, out.constData());
    }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
