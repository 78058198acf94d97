// A widget that turns a short left-button press and release (at most 300 ms apart) into a
// clicked() signal. Main thread only.
#pragma once

#include <QWidget>

class QMouseEvent;

class ClickAwareWidget : public QWidget {
    Q_OBJECT
public:
    // Longest press, in milliseconds, that still counts as a click.
    static constexpr qint64 kClickMaxMs = 300;

    explicit ClickAwareWidget(QWidget* parent = nullptr);

    // Milliseconds since the epoch; replaceable so the 300 ms rule can be checked exactly.
    using Clock = qint64 (*)();
    static void setClock(Clock clock);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Called after clicked() has been emitted.
    virtual void onClicked() {}

private:
    qint64 m_pressTimeMs = 0;
};
