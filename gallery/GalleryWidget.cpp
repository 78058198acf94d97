#include "gallery/GalleryWidget.h"

#include "gallery/SrcMedia.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QtDebug>

namespace {
// The label's pixmap shares the record's pixels instead of holding a converted copy: with a
// thousand items, a second copy per thumbnail would double the gallery's memory. The label
// scales the picture to its own size when it paints, in 32-bit, so the screen shows the same.
QPixmap sharedPixmap(const QImage& thumbnail)
{
    return QPixmap::fromImage(thumbnail, Qt::NoFormatConversion);
}
} // namespace

GalleryWidget::GalleryWidget(QWidget* parent, Ui_GalleryWidget::Styling styling)
    : ClickAwareWidget(parent)
{
    ui.setupUi(this, styling);
    ui.icoVideo->hide();
    connect(ui.btnGallery, SIGNAL(clicked()), this, SLOT(showMedia()));
}

QString GalleryWidget::timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
}

void GalleryWidget::setMedia(SrcMedia* media)
{
    m_media = media;
    if (!media)
        return;
    ui.icoVideo->setVisible(media->isVideo);
    ui.lblTime->setText(timeText(media->birthTime));
    if (media->thumbnail.isNull()) {
        qDebug() << "setMedia but thumbnail is null";
    } else {
        qDebug() << "setMedia but thumbnail is not null, set now";
        ui.lblThumbnail->setPixmap(sharedPixmap(media->thumbnail));
    }
}

void GalleryWidget::refreshThumbnail()
{
    if (m_media)
        ui.lblThumbnail->setPixmap(sharedPixmap(m_media->thumbnail));
}

void GalleryWidget::showMedia()
{
    if (m_media)
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_media->path));
}

void GalleryWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        qDebug() << "mousePressEvent LeftButton";
    else if (event->button() == Qt::RightButton)
        qDebug() << "mousePressEvent RightButton";
}

void GalleryWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    qDebug() << "mousePressEvent mouseDoubleClickEvent";
}
