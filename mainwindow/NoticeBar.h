// A one-line message across the bottom of the window with up to two buttons, in place of a
// message box for a notice that blocks nothing: keys, snapshots and closing go on while it is
// shown. Bars of one window stack in the order they were made. Main thread; a child of the
// widget it lies over, which owns it; a bar deletes itself when one of its buttons is clicked.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class NoticeBar : public QWidget {
    Q_OBJECT
public:
    // over: the widget the bar lies over (the window's central widget); secondText empty:
    // one button only.
    NoticeBar(QWidget* over, const QString& text, const QString& primaryText, const QString& secondText = QString());

    QString text() const;
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondButton() const { return m_second; }

signals:
    // One of the buttons was clicked; the bar is about to go.
    void answered(bool primary);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(bool primary);
    void place();

    QLabel* m_label = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_second = nullptr;
};
