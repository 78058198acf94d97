/*
 * Shows a message bar as soon as it is built and keeps it fitted to its parent's width and bottom
 * edge. The constructor and the parent's resize and layout events, seen through an event filter,
 * lead to the same placement step. A click hides the bar, reports the choice, re-places its
 * siblings and schedules deletion.
 */
#include "mainwindow/NoticeBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// over must not be null, as the event filter is installed on it unchecked.
NoticeBar::NoticeBar(QWidget* over, const QString& text, const QString& primaryText, const QString& secondText)
    : QWidget(over)
{
    // A QWidget subclass does not paint its style sheet's background without this.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "NoticeBar{background-color: rgba(32, 32, 32, 235); border-top: 1px solid #606060;}"
        "QLabel{color: white; background: transparent; font-size: 15px;}"
        "QPushButton{color: white; background-color: #3c3c3c; border: 1px solid #8a8a8a;"
        " border-radius: 3px; padding: 4px 14px; font-size: 14px;}"
        "QPushButton:hover{background-color: #505050;}"
        "QPushButton:focus{border: 1px solid white;}"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    m_label = new QLabel(text, this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label, 1);
    m_primary = new QPushButton(primaryText, this);
    m_primary->setAccessibleName(primaryText);
    m_primary->setToolTip(primaryText);
    row->addWidget(m_primary);
    connect(m_primary, &QPushButton::clicked, this, [this] { answer(true); });
    if (!secondText.isEmpty()) {
        m_second = new QPushButton(secondText, this);
        m_second->setAccessibleName(secondText);
        m_second->setToolTip(secondText);
        row->addWidget(m_second);
        connect(m_second, &QPushButton::clicked, this, [this] { answer(false); });
    }
    setAccessibleName(text);
    over->installEventFilter(this);
    place();
    show();
    raise();
}

QString NoticeBar::text() const { return m_label->text(); }

void NoticeBar::answer(bool primary)
{
    // Hidden first: the bar stays a child until the deferred delete, and place() leaves out only
    // hidden bars.
    hide();
    emit answered(primary);
    // The bars below move up into the place this one leaves.
    if (QWidget* over = parentWidget())
        for (NoticeBar* bar : over->findChildren<NoticeBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (bar != this)
                bar->place();
    // Deferred, because the clicked button is a child still emitting its signal.
    deleteLater();
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeBar::place()
{
    QWidget* over = parentWidget();
    if (!over)
        return;
    // Along the bottom edge, where it hides no control: the menu and its arrow are at the top.
    int below = 0;
    for (NoticeBar* bar : over->findChildren<NoticeBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar == this)
            break;
        // Unlike isVisible(), this still counts bars while the window itself is not shown.
        if (!bar->isHidden())
            below += bar->height();
    }
    const int width = over->width();
    // The label wraps, so a narrower parent can need a taller bar.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    // With a parent 600 high, below 40 and height 50, the top edge is at 510.
    setGeometry(0, over->height() - below - height, width, height);
    raise();
}
