#include "gallery/ThumbnailLabel.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

ThumbnailLabel::ThumbnailLabel(QWidget* parent) : QLabel(parent) {}

void ThumbnailLabel::paintEvent(QPaintEvent* event)
{
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    if (!hasScaledContents() || shown.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's own steps for a scaled pixmap: frame, contents rectangle less the margin, a
    // smooth scale to that size at the screen's pixel ratio, drawn with the label's alignment.
    QPainter painter(this);
    drawFrame(&painter);
    QRect cr = contentsRect();
    cr.adjust(margin(), margin(), -margin(), -margin());
    const qreal ratio = devicePixelRatioF();
    QPixmap pix = QPixmap::fromImage(
        shown.toImage().scaled(cr.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pix.setDevicePixelRatio(ratio);
    if (!isEnabled()) {
        QStyleOption opt;
        opt.initFrom(this);
        pix = style()->generatedIconPixmap(QIcon::Disabled, pix, &opt);
    }
    style()->drawItemPixmap(&painter, cr, QStyle::visualAlignment(layoutDirection(), alignment()),
                            pix);
}
