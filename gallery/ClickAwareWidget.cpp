/*
 * Times a left-button press and its release with one clock shared by every widget of this class,
 * and emits a click when they lie close together.
 */
#include "gallery/ClickAwareWidget.h"

#include <QDateTime>
#include <QMouseEvent>

namespace {
qint64 systemClock() { return QDateTime::currentMSecsSinceEpoch(); }
ClickAwareWidget::Clock g_clock = systemClock;
} // namespace

ClickAwareWidget::ClickAwareWidget(QWidget* parent) : QWidget(parent) {}

void ClickAwareWidget::setClock(Clock clock) { g_clock = clock ? clock : systemClock; }

void ClickAwareWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressTimeMs = g_clock();
}

void ClickAwareWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Unsigned, so a release with no press before it (press time 0) never counts.
    const quint64 heldMs = quint64(g_clock() - m_pressTimeMs);
    // Exactly 300 ms counts, 301 does not; a clock set back in between wraps to a huge value and
    // is no click.
    if (heldMs <= quint64(kClickMaxMs)) {
        emit clicked();
        onClicked();
    }
}
