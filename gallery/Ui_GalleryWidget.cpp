#include "gallery/Ui_GalleryWidget.h"

#include "gallery/ThumbnailLabel.h"

#include <QCoreApplication>
#include <QFont>
#include <QMetaObject>
#include <QPixmap>

namespace {
QFont arialFont(int pointSize)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    return font;
}

BtnHover* makeButton(QWidget* parent, const char* name, const QRect& geometry, const char* image,
                     bool fixedSize)
{
    auto* button = new BtnHover(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    if (fixedSize) {
        button->setMinimumSize(geometry.size());
        button->setMaximumSize(geometry.size());
    }
    button->setStyleSheet(QStringLiteral("background-color:transparent; \nborder-image: url(:/images/")
                          + QLatin1String(image) + QStringLiteral(");"));
    return button;
}
} // namespace

void Ui_GalleryWidget::setupUi(QWidget* GalleryWidget)
{
    if (GalleryWidget->objectName().isEmpty())
        GalleryWidget->setObjectName(QStringLiteral("GalleryWidget"));
    GalleryWidget->resize(300, 165);
    GalleryWidget->setMinimumSize(QSize(0, 0));
    GalleryWidget->setMaximumSize(QSize(300, 165));

    lblThumbnail = new ThumbnailLabel(GalleryWidget);
    lblThumbnail->setObjectName(QStringLiteral("lblThumbnail"));
    lblThumbnail->setGeometry(QRect(45, 20, 216, 125));
    lblThumbnail->setStyleSheet(QString());
    lblThumbnail->setPixmap(QPixmap(QStringLiteral(":/images/gallery_empty.png")));
    lblThumbnail->setScaledContents(true);
    lblThumbnail->setMargin(3);

    icoVideo = new QLabel(GalleryWidget);
    icoVideo->setObjectName(QStringLiteral("icoVideo"));
    icoVideo->setGeometry(QRect(132, 65, 36, 36));
    icoVideo->setMinimumSize(QSize(36, 36));
    icoVideo->setMaximumSize(QSize(36, 36));
    icoVideo->setStyleSheet(QStringLiteral("background: transparent;"));
    icoVideo->setPixmap(QPixmap(QStringLiteral(":/images/icoVideo.png")));
    icoVideo->setScaledContents(false);

    lblTime = new QLabel(GalleryWidget);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setGeometry(QRect(45, 115, 216, 30));
    lblTime->setFont(arialFont(12));
    lblTime->setStyleSheet(QStringLiteral("color: #ffffff;\nbackground-color: #bebebebe"));
    lblTime->setAlignment(Qt::AlignCenter);

    btnGalleryOpen = makeButton(GalleryWidget, "btnGalleryOpen", QRect(15, 70, 15, 25),
                                "status3_galleryOpen_normal.png", true);
    btnGalleryClose = makeButton(GalleryWidget, "btnGalleryClose", QRect(270, 70, 15, 25),
                                 "status3_galleryClose_normal.png", true);
    btnGallery = makeButton(GalleryWidget, "btnGallery", QRect(45, 20, 216, 125),
                            "gallery_normal.png", false);

    lblVersion = new QLabel(GalleryWidget);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(QRect(100, 145, 100, 20));
    QFont versionFont = arialFont(9);
    versionFont.setWeight(50);
    lblVersion->setFont(versionFont);
    lblVersion->setStyleSheet(QStringLiteral("color: black;"));
    lblVersion->setAlignment(Qt::AlignCenter);

    retranslateUi(GalleryWidget);
    QMetaObject::connectSlotsByName(GalleryWidget);
}

void Ui_GalleryWidget::retranslateUi(QWidget* GalleryWidget)
{
    GalleryWidget->setWindowTitle(QCoreApplication::translate("GalleryWidget", "Form"));
    lblTime->setText(QString());
    btnGalleryOpen->setText(QString());
    btnGalleryClose->setText(QString());
    btnGallery->setText(QString());
    lblVersion->setText(QCoreApplication::translate("GalleryWidget", "Ver 1.0.0"));
}
