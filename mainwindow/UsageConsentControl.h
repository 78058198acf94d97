// The window's side of the usage reports: the question bar at a start where the user has not
// answered yet, and the settings panel's switch. Main thread; a child of the window, which also
// owns the client it is given.
#pragma once

#include <QObject>

class MixpanelClient;
class NoticeBar;
class QBoxLayout;
class QCheckBox;
class QWidget;

class UsageConsentControl : public QObject {
    Q_OBJECT
public:
    // over: where the bar lies (the central widget); settings: the settings panel's layout.
    UsageConsentControl(MixpanelClient* client, QWidget* over, QBoxLayout* settings, QObject* parent);

    NoticeBar* questionBar() const { return m_bar; }
    QCheckBox* settingSwitch() const { return m_switch; }

    static QString questionText();

private:
    void answer(bool allowed);

    MixpanelClient* m_client;
    NoticeBar* m_bar = nullptr;
    QCheckBox* m_switch = nullptr;
};
