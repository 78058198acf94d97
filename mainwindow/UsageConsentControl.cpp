/*
 * Keeps the stored consent, the settings switch and the question bar in step. Both ways of
 * answering end in answer(), which removes the bar, stores a changed or first answer and, on a
 * yes, has the client report this start.
 */
#include "mainwindow/UsageConsentControl.h"

#include "analytics/MixpanelClient.h"
#include "analytics/UsageConsent.h"
#include "mainwindow/NoticeBar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>

UsageConsentControl::UsageConsentControl(MixpanelClient* client, QWidget* over, QBoxLayout* settings, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
    const usage::Consent consent = usage::consent();
    qDebug() << "usage reports:" << usage::toString(consent) << (usage::reportsEnabled() ? "" : "(analyticsEnabled=false)");

    m_switch = new QCheckBox(QCoreApplication::translate("MainWindow", "傳送匿名使用報告（每次啟動兩則）"));
    m_switch->setObjectName(QStringLiteral("chkUsageReports"));
    // The panel is black: the box is drawn here, as the default one would not show on it.
    m_switch->setStyleSheet(QStringLiteral(
        "QCheckBox{color: white; background: transparent; padding-left: 20px; font-size: 14px; spacing: 8px;}"
        "QCheckBox::indicator{width: 14px; height: 14px; border: 1px solid #c0c0c0; border-radius: 2px; background: #202020;}"
        "QCheckBox::indicator:checked{background: #18b4e6; border: 1px solid #18b4e6;}"
        "QCheckBox::indicator:disabled{border: 1px solid #606060;}"));
    m_switch->setAccessibleName(m_switch->text());
    // Set before toggled is connected, so showing the stored state does not count as an answer.
    m_switch->setChecked(consent == usage::Consent::Allowed && usage::reportsEnabled());
    if (!usage::reportsEnabled()) {
        m_switch->setEnabled(false);
        m_switch->setToolTip(QCoreApplication::translate("MainWindow", "已由 Zevrin.ini 的 analyticsEnabled=false 關閉"));
    } else {
        m_switch->setToolTip(m_switch->text());
    }
    settings->addWidget(m_switch);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { answer(on); });

    // Asked only where an answer would change something.
    if (consent == usage::Consent::NotAsked && usage::reportsEnabled()) {
        m_bar = new NoticeBar(over, questionText(), QCoreApplication::translate("MainWindow", "允許"),
                              QCoreApplication::translate("MainWindow", "不用了"));
        m_bar->setObjectName(QStringLiteral("usageConsentBar"));
        connect(m_bar, &NoticeBar::answered, this, [this](bool allowed) {
            // Cleared first, so that answer() does not call deleteLater on the bar that is just
            // reporting.
            m_bar = nullptr;
            m_switch->setChecked(allowed); // answers through the switch's own toggle, if it changes
            // Needed for a no: the switch is already off, so setChecked emits nothing and only
            // this call records the refusal. After a yes, toggled has already run answer(), and
            // this second call returns early because the consent is unchanged.
            answer(allowed);
        });
    }
}

QString UsageConsentControl::questionText()
{
    return QCoreApplication::translate("MainWindow", "每次啟動時傳送兩則匿名使用報告？");
}

void UsageConsentControl::answer(bool allowed)
{
    if (m_bar) {
        // Answered in the settings panel while the bar was still up.
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    const bool was = usage::consent() == usage::Consent::Allowed;
    // A first answer always passes. Without the NotAsked test a first no would equal the "not
    // allowed" state, never be stored, and the question would return at the next start.
    if (usage::consent() != usage::Consent::NotAsked && was == allowed)
        return;
    usage::setConsent(allowed);
    qDebug() << "usage reports:" << (allowed ? "allowed" : "declined") << "by the user";
    // The start has already gone by when the user agrees, so its report is requested here.
    if (allowed)
        m_client->reportStart();
}
