// The analytics client against a local HTTP peer: the two requests of a start, the body
// encoding, the reply lines, the endpoint rule and the logger's forwarding.
#include "SanitizedBuild.h"
#include "analytics/HttpPeer.h"
#include "analytics/UsageConsent.h"
#include "analytics/DebugLogger.h"
#include "analytics/MixpanelClient.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkInterface>
#include <QUuid>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Global because a Qt message handler is a plain function and cannot reach the test object. init()
// empties it, so the counts taken from it concern one test, or one data row, only.
QStringList g_messages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

// Percent-encoding written out here so the test does not trust the code under test.
QByteArray percentEncode(const QByteArray& in)
{
    QByteArray out;
    // unsigned char matters: as a signed char, a byte above 0x7F would be negative and number(c,
    // 16) would not give its two hex digits.
    for (unsigned char c : in) {
        // The unreserved characters of a URL stay as they are; any other byte becomes % and two
        // upper-case hex digits. A line break, 0x0A, gives "a", is padded to "0a" and ends as
        // "%0A"; a space gives "%20", not "+".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            out.append(char(c));
        else
            out.append('%').append(QByteArray::number(c, 16).rightJustified(2, '0').toUpper());
    }
    return out;
}

// The token expected in the bodies sent. The same text is searched for in the captured log, where
// it must not appear.
const char* kToken = "3a7f0c92e4b15d68a0c3f7e219b48d50";

} // namespace

// The slots run in the order they are declared and share one settings store. What a test leaves
// there is what the next one finds, so a test that changes the consent or "analyticsEnabled" has
// to end with reports allowed again.
class TestAnalytics : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    CommonQTAppSetting* m_store = nullptr;

private slots:
    void initTestCase()
    {
        // Must come before the store is made: setPath() has no effect on QSettings objects that
        // already exist, and the tests would then work on the user's own settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        m_store = new CommonQTAppSetting("Zevrin");
        // Has to precede setConsent() below, which keeps its answer and the id in this store.
        AppSetting::setInstance(m_store);
        qInstallMessageHandler(captureMessages);
        // The user allowed the reports (the tests of the question itself set their own answer).
        usage::setConsent(true);
    }

    // QtTest calls this before each test function and again before each row of a data-driven one.
    void init() { g_messages.clear(); }

    void startSendsProfileThenAppOpen()
    {
        // Declared first so that it is destroyed last: the client goes first, then the owner with
        // the network manager and its replies, and the peer is there until the end.
        HttpPeer peer;
        // Set before initialize(), which already sends the profile.
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        client.track(QStringLiteral("app open"));
        // One request from initialize(), to /engage, and one from track(), to /track.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));

        // The pattern below asks for a version 4 UUID in lower case without braces: the third
        // group starts with 4, the fourth with 8, 9, a or b.
        const QByteArray id = client.distinctId().toUtf8();
        // A random id, the one stored.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(QString::fromLatin1(id))
                    .hasMatch());
        QCOMPARE(settingString("analyticsId"), QString::fromLatin1(id));
        const Request profile = peer.byPath("/engage");
        const Request event = peer.byPath("/track");
        for (const Request& r : {profile, event}) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.headers.value("accept"), QByteArray("text/plain"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        }
        // Compared byte for byte, so the layout counts too: QJsonDocument's indented form has four
        // spaces a level, sorted keys and a line break at the end. That is why "$set" stands
        // between "$distinct_id" and "$token".
        const QByteArray profileJson = "{\n"
                                       "    \"$distinct_id\": \"" + id + "\",\n"
                                       "    \"$set\": {\n"
                                       "        \"$email\": \"player@zevrin.app\",\n"
                                       "        \"$name\": \"" + id + "\"\n"
                                       "    },\n"
                                       "    \"$token\": \"" + kToken + "\"\n"
                                       "}\n";
        // Only the value is encoded; the "data=" of the form field stays readable.
        QCOMPARE(profile.body, "data=" + percentEncode(profileJson));
        QVERIFY(profile.body.contains("%24token")); // dollar signs escaped
        QVERIFY(profile.body.contains("%0A%20%20%20%20")); // line breaks and indentation
        // The event's members carry no dollar sign, unlike the profile's.
        const QByteArray eventJson = "{\n"
                                     "    \"event\": \"app open\",\n"
                                     "    \"properties\": {\n"
                                     "        \"distinct_id\": \"" + id + "\",\n"
                                     "        \"platform\": \"linux\",\n"
                                     "        \"token\": \"" + kToken + "\"\n"
                                     "    }\n"
                                     "}\n";
        // The space in "app open" must arrive as %20; the "+" that form encoders often write would
        // fail here.
        QCOMPARE(event.body, "data=" + percentEncode(eventJson));

        // The peer has a request before the client has handled its answer, so the log lines need a
        // wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT(g_messages.filter(QStringLiteral("status code=")).size() == 2, sanitized::eventMs(5000));
        QCOMPARE(g_messages.filter(QStringLiteral("status code= 200")).size(), 2);
        // The reason line is written for successful replies too, one for each request.
        QCOMPARE(g_messages.filter(QStringLiteral("reason=")).size(), 2);
        QCOMPARE(g_messages.filter(QStringLiteral("Failed: ")).size(), 0);
        QVERIFY(g_messages.filter(QString::fromLatin1(kToken)).isEmpty());
        // Nothing of the machine's network addresses is sent.
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
            if (!iface.hardwareAddress().isEmpty())
                QVERIFY(!profile.body.contains(QUrl::toPercentEncoding(iface.hardwareAddress())));
        // Each finished reply is gone; the manager holds none of them any more.
        auto* manager = owner.findChild<QNetworkAccessManager*>();
        QVERIFY(manager);
        // Waits because a reply given to deleteLater() goes only once the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(manager->findChildren<QNetworkReply*>().isEmpty(), sanitized::eventMs());
    }

    // Switched off in the general store, the client makes no request at all; absent or true,
    // it sends as usual.
    void disabledSendsNothing()
    {
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        AppSetting::setBool("analyticsEnabled", false);
        {
            // A scope of its own ends this client before reports are switched on again, so the
            // requests counted below can only come from the second one.
            QObject owner;
            MixpanelClient client;
            client.initialize(&owner);
            client.track(QStringLiteral("app open"));
            QJsonObject props{{"fps", 30}};
            client.track(QStringLiteral("FPS info"), props);
            // post() makes its reply at once: none made means nothing will be sent.
            QVERIFY(owner.findChildren<QNetworkReply*>().isEmpty());
        }
        // Both ways of being switched on are covered: the profile goes out with the value true,
        // the event with the key absent. Removing the key also leaves the store as later tests
        // expect it.
        AppSetting::setBool("analyticsEnabled", true);
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 1, sanitized::eventMs());
        QCOMPARE(peer.requests.first().path, QByteArray("/engage"));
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
        // The first three names clash with members the client sets itself, and the client's values
        // must win; "fps" does not clash and must come through unchanged.
        QJsonObject props{{"token", "mine"}, {"platform", "amiga"}, {"distinct_id", "x"}, {"fps", 30}};
        client.track(QStringLiteral("FPS info"), props);
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        // mid(5) drops the five characters of "data=" before decoding.
        const QByteArray body = QByteArray::fromPercentEncoding(peer.byPath("/track").body.mid(5));
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        // A missing or malformed body gives an empty object here, so the comparisons fail rather
        // than crash.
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
        DebugLogger::instance()->setClient(&client);
        emit DebugLogger::instance()->sigLogMsg(QStringLiteral("Record"), QStringLiteral("start"));
        // The connection is queued: nothing is sent before the event loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        // The logger is a singleton and outlives this test, while the client is on the stack: it
        // must be detached before the function ends.
        DebugLogger::instance()->setClient(nullptr);
        const QByteArray body = QByteArray::fromPercentEncoding(peer.byPath("/track").body.mid(5));
        // Tag and message are joined with nothing between them.
        QCOMPARE(QJsonDocument::fromJson(body).object().value("event").toString(), QStringLiteral("Recordstart"));
    }

    void refusedConnectionWritesNoStatus()
    {
        quint16 port;
        {
            // Port 0 lets the system choose a free port. The server closes at the end of the
            // block, so nothing listens there any more and the connection is refused.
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
        // Without an HTTP answer the reason is empty, and qDebug prints an empty QString as two
        // quotes. value(0) gives an empty string if no line was found, which fails the comparison
        // instead of reading past the list.
        QCOMPARE(g_messages.filter(QStringLiteral("reason=")).value(0), QStringLiteral("reason= \"\""));
    }

    void onlyHttpsOrLoopbackIsUsed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.net" << true;
        // Plain http is only for loopback, where the data does not leave the machine.
        QTest::newRow("plain http elsewhere") << "http://api.example.net" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http ::1") << "http://[::1]:8080" << true;
        QTest::newRow("http localhost") << "http://localhost" << true;
        // Begins with an allowed name, so a test of the host by its prefix would let it through;
        // the whole host has to match.
        QTest::newRow("http lookalike") << "http://localhost.example.net" << false;
        QTest::newRow("http 127.0.0.1 lookalike") << "http://127.0.0.1.example.net" << false;
        // A loopback host is not enough: the scheme must be http or https as well.
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("garbage") << "::not a url::" << false;
    }

    void onlyHttpsOrLoopbackIsUsed()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // The row's address is judged with a path and fragment added, so these must not change the
        // answer.
        QCOMPARE(MixpanelClient::isAllowedEndpoint(QUrl(url + "/track#live-event")), allowed);
    }

    void refusedEndpointSendsNothing()
    {
        AppSetting::setString("analyticsEndpoint", "http://analytics.example.net");
        QObject owner;
        MixpanelClient client;
        client.initialize(&owner);
        client.track(QStringLiteral("app open"));
        // Gives the event loop time to finish a reply, had one been made; its "reason=" line would
        // then show up below.
        QTest::qWait(200);
        // One refusal for the profile of initialize() and one for the event. Consent is given at
        // this point, so the endpoint alone stops them.
        QCOMPARE(g_messages.filter(QStringLiteral("endpoint refused")).size(), 2);
        QVERIFY(g_messages.filter(QStringLiteral("reason=")).isEmpty());
        QVERIFY(g_messages.filter(QString::fromLatin1(kToken)).isEmpty());
    }

    // The stored answer and "analyticsEnabled" together decide; a value the program never
    // writes counts as not asked, and nothing goes out then either.
    void sentOnlyWhenAllowedAndEnabled_data()
    {
        QTest::addColumn<QString>("consent"); // "" = absent
        QTest::addColumn<QString>("id");      // "" = absent, "new" = a valid random id
        QTest::addColumn<QString>("enabled"); // "" = absent
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("sends");
        // Kept as int because a test data column needs a type known to Qt's meta-type system.
        const int notAsked = int(usage::Consent::NotAsked), allowed = int(usage::Consent::Allowed),
                  declined = int(usage::Consent::Declined);
        QTest::newRow("first start") << "" << "" << "" << notAsked << false;
        QTest::newRow("allowed") << "allowed" << "new" << "" << allowed << true;
        QTest::newRow("allowed, enabled") << "allowed" << "new" << "true" << allowed << true;
        // The switch does not alter the answer: the state stays Allowed although nothing is sent.
        QTest::newRow("allowed, switched off in the file") << "allowed" << "new" << "false" << allowed << false;
        QTest::newRow("declined") << "declined" << "new" << "" << declined << false;
        // A missing id matters only to "allowed"; a refusal stands without one.
        QTest::newRow("declined, no id") << "declined" << "" << "true" << declined << false;
        QTest::newRow("hand-edited answer") << "yes" << "new" << "" << notAsked << false;
        QTest::newRow("answer in another case") << "Allowed" << "new" << "" << notAsked << false;
        QTest::newRow("allowed without an id") << "allowed" << "" << "" << notAsked << false;
        // 32 hex digits without the hyphens of a UUID, so not a valid id.
        QTest::newRow("allowed with the old hashed id") << "allowed" << "f57b6b8d2f6806e3d83456df5ea77622" << ""
                                                        << notAsked << false;
        QTest::newRow("allowed with a corrupt id") << "allowed" << "1234-not-a-uuid" << "" << notAsked << false;
        // Well formed, but its third group, "11ec", starts with 1: version 1, not the random
        // version 4.
        QTest::newRow("allowed with a time-based uuid") << "allowed" << "c232ab00-9414-11ec-b3c8-9f68deced846" << ""
                                                        << notAsked << false;
    }

    void sentOnlyWhenAllowedAndEnabled()
    {
        QFETCH(QString, consent);
        QFETCH(QString, id);
        QFETCH(QString, enabled);
        QFETCH(int, state);
        QFETCH(bool, sends);
        // An empty column removes the key, since a stored empty string is not the same as an
        // absent one.
        auto put = [](const char* key, const QString& value) {
            if (value.isEmpty())
                AppSetting::removeKey(key);
            else
                AppSetting::setString(key, value.toUtf8().constData());
        };
        put("analyticsConsent", consent);
        put("analyticsId", id == QLatin1String("new") ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id);
        put("analyticsEnabled", enabled);
        QCOMPARE(int(usage::consent()), state);

        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        {
            QObject owner;
            MixpanelClient client;
            client.initialize(&owner);
            client.track(QStringLiteral("app open"));
            // post() makes its reply at once: none made means nothing will be sent.
            QCOMPARE(owner.findChildren<QNetworkReply*>().isEmpty(), !sends);
            // Waits inside the block: destroying the owner also destroys the replies, which would
            // abort requests still under way.
            if (sends)
                QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        }
        if (!sends) {
            // The peer takes connections in this thread's event loop, so a stray request would
            // only be counted after the loop has run.
            QTest::qWait(100);
            QCOMPARE(peer.requests.size(), 0);
        }
        // Puts back the state the other tests start from, whatever the row stored.
        usage::setConsent(true);
        AppSetting::removeKey("analyticsEnabled");
    }

    // The id is made once, when the reports are allowed, and kept; an old or corrupt one is
    // replaced by a new random one.
    void idIsRandomMadeOnceAndKept()
    {
        AppSetting::removeKey("analyticsId");
        AppSetting::removeKey("analyticsConsent");
        usage::setConsent(false);
        QVERIFY(settingString("analyticsId").isNull()); // declining makes none
        usage::setConsent(true);
        const QString first = settingString("analyticsId");
        QVERIFY(usage::isValidId(first));
        QCOMPARE(usage::installationId(), first);
        // Allowing again must not make a new id.
        usage::setConsent(true);
        QCOMPARE(settingString("analyticsId"), first);

        AppSetting::setString("analyticsId", "f57b6b8d2f6806e3d83456df5ea77622");
        // Reading the id is enough to replace an invalid one; the new one is also stored, as
        // checked below.
        const QString replaced = usage::installationId();
        QVERIFY(usage::isValidId(replaced));
        QVERIFY(replaced != first);
        QCOMPARE(settingString("analyticsId"), replaced);
        // Two installations never share one.
        AppSetting::removeKey("analyticsId");
        // Removing the stored id stands in for a second installation.
        QVERIFY(usage::installationId() != replaced);
    }

    // Allowed during the run: the start's two reports go out then, once.
    void reportStartSendsOncePerRun()
    {
        // Written straight to the store, as an answer left by an earlier run would be.
        AppSetting::setString("analyticsConsent", "declined");
        HttpPeer peer;
        AppSetting::setString("analyticsEndpoint", peer.url().toUtf8().constData());
        QObject owner;
        MixpanelClient client;
        // Neither this call nor track() may send or queue anything while declined: a report kept
        // for later would add to the two expected below.
        client.initialize(&owner);
        client.track(QStringLiteral("app open"));
        usage::setConsent(true);
        client.reportStart();
        client.reportStart();
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, sanitized::eventMs(10000));
        // The wait above ends as soon as there are two requests; this one leaves time for a third,
        // which the second reportStart() must not cause.
        QTest::qWait(100);
        QCOMPARE(peer.requests.size(), 2);
        // The order counts here: the profile goes first, then the event.
        QCOMPARE(peer.requests.at(0).path, QByteArray("/engage"));
        QCOMPARE(peer.requests.at(1).path, QByteArray("/track"));
    }
};

// Runs on a QCoreApplication, so the test has an event loop for the network but needs no display.
QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
