// The question about the usage reports as a user meets it: the bar at the first start, its two
// answers, the settings switch, and what reaches a local peer at each of the next starts.
#include "SanitizedBuild.h"
#include "analytics/HttpPeer.h"
#include "analytics/MixpanelClient.h"
#include "analytics/UsageConsent.h"
#include "mainwindow/NoticeBar.h"
#include "mainwindow/UsageConsentControl.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// One start of the window's part: a client, the control, a window to put them in.
struct Start {
    QWidget window;
    QWidget* central = new QWidget(&window);
    QWidget* panel = new QWidget(&window);
    QVBoxLayout* settings = new QVBoxLayout(panel);
    MixpanelClient client;
    UsageConsentControl* control = nullptr;

    Start()
    {
        window.resize(800, 450);
        central->resize(800, 450);
        client.initialize(&window);
        client.track(QStringLiteral("app open"));
        control = new UsageConsentControl(&client, central, settings, &window);
        window.show();
    }
    int repliesMade() const { return window.findChildren<QNetworkReply*>().size(); }
};

} // namespace

class TestConsentBar : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTranslator m_english;
    std::unique_ptr<HttpPeer> m_peer;

    void reset()
    {
        AppSetting::removeKey("analyticsConsent");
        AppSetting::removeKey("analyticsId");
        AppSetting::removeKey("analyticsEnabled");
        m_peer.reset(new HttpPeer);
        AppSetting::setString("analyticsEndpoint", m_peer->url().toUtf8().constData());
    }

private slots:
    void initTestCase()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
        QVERIFY(m_english.load(QStringLiteral(ZEVRIN_BUILD_DIR "/translations/zevrin_en.qm")));
        QCoreApplication::installTranslator(&m_english);
    }

    void init() { reset(); }

    void firstStartAsksAndSendsNothingUntilAllowed()
    {
        QString id;
        {
            Start first;
            NoticeBar* bar = first.control->questionBar();
            QVERIFY(bar);
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->text(), QStringLiteral("Send two anonymous usage reports per start?"));
            QCOMPARE(bar->primaryButton()->text(), QStringLiteral("Allow"));
            QCOMPARE(bar->secondButton()->text(), QStringLiteral("No thanks"));
            // Across the bottom of the window, not a dialog of its own.
            QVERIFY(!bar->isWindow());
            QCOMPARE(bar->geometry().bottom(), first.central->height() - 1);
            QCOMPARE(bar->width(), first.central->width());
            QCOMPARE(first.repliesMade(), 0);
            QVERIFY(!first.control->settingSwitch()->isChecked());
            QVERIFY(settingString("analyticsId").isNull());

            QTest::mouseClick(bar->primaryButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests.size(), 2, sanitized::eventMs(10000));
            QCOMPARE(m_peer->requests.at(0).path, QByteArray("/engage"));
            QCOMPARE(m_peer->requests.at(1).path, QByteArray("/track"));
            QVERIFY(first.control->settingSwitch()->isChecked());
            QTRY_VERIFY(first.central->findChildren<NoticeBar*>().isEmpty());
            id = settingString("analyticsId");
            QVERIFY(usage::isValidId(id));
        }
        // The next start asks nothing and reports at once, with the same id.
        Start second;
        QVERIFY(!second.control->questionBar());
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests.size(), 4, sanitized::eventMs(10000));
        QVERIFY(m_peer->requests.at(2).body.contains(id.toLatin1()));
        QCOMPARE(settingString("analyticsId"), id);
    }

    void noThanksIsKeptAndTheSwitchChangesIt()
    {
        {
            Start first;
            QTest::mouseClick(first.control->questionBar()->secondButton(), Qt::LeftButton);
            QVERIFY(usage::consent() == usage::Consent::Declined);
        }
        {
            Start second;
            QVERIFY(!second.control->questionBar());
            QCOMPARE(second.repliesMade(), 0);
            QCheckBox* toggle = second.control->settingSwitch();
            QVERIFY(!toggle->isChecked());
            QVERIFY(toggle->isEnabled());
            toggle->click(); // on: this start's reports go out now
            QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests.size(), 2, sanitized::eventMs(10000));
            toggle->click(); // off again: nothing more, and kept
            toggle->click(); // on again: the start was reported already
            QTest::qWait(100);
            QCOMPARE(m_peer->requests.size(), 2);
            toggle->click();
            QVERIFY(usage::consent() == usage::Consent::Declined);
        }
        Start third;
        QVERIFY(!third.control->questionBar());
        QTest::qWait(100);
        QCOMPARE(m_peer->requests.size(), 2);
    }

    // Switched off in the file: nothing to ask, and the switch says why it cannot be changed.
    void analyticsEnabledFalseAsksNothing()
    {
        AppSetting::setBool("analyticsEnabled", false);
        Start start;
        QVERIFY(!start.control->questionBar());
        QVERIFY(!start.control->settingSwitch()->isEnabled());
        QVERIFY(start.control->settingSwitch()->toolTip().contains(QStringLiteral("analyticsEnabled=false")));
        QCOMPARE(start.repliesMade(), 0);
    }

    // A hand-edited answer is asked again rather than taken as allowed.
    void corruptAnswerAsksAgain()
    {
        AppSetting::setString("analyticsConsent", "1");
        AppSetting::setString("analyticsId", "00:1A:2B:3C:4D:5E");
        Start start;
        QVERIFY(start.control->questionBar());
        QCOMPARE(start.repliesMade(), 0);
        QTest::mouseClick(start.control->questionBar()->primaryButton(), Qt::LeftButton);
        QVERIFY(usage::isValidId(settingString("analyticsId")));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->requests.size(), 2, sanitized::eventMs(10000));
        QVERIFY(!m_peer->requests.at(0).body.contains("1A"));
    }

    // Two bars stack and the lower one moves up when the upper one goes.
    void barsStack()
    {
        QWidget over;
        over.resize(640, 400);
        over.show();
        auto* a = new NoticeBar(&over, QStringLiteral("first"), QStringLiteral("OK"));
        auto* b = new NoticeBar(&over, QStringLiteral("second"), QStringLiteral("OK"));
        QCOMPARE(a->geometry().bottom(), 399);
        QCOMPARE(b->geometry().bottom(), a->y() - 1);
        over.resize(500, 300);
        QTRY_COMPARE(b->width(), 500);
        QCOMPARE(a->geometry().bottom(), 299);
        QTest::mouseClick(a->primaryButton(), Qt::LeftButton);
        QCOMPARE(b->geometry().bottom(), 299);
    }
};

QTEST_MAIN(TestConsentBar)
#include "tst_consentbar.moc"
