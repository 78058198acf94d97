/*
 * Builds the widgets of one gallery item at fixed positions in a 300x165 form and gives them their
 * look by object name. setupUi creates and names the children, styles them, sets their texts and
 * connects slots, in that order. One style table feeds both the sheet on each child and the
 * combined sheet from styleSheet(), so an edited row reaches both. With Styling::FromParent no
 * child gets a sheet here, so a widget above must carry the combined one.
 */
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

// The name must match the spelling in BtnHover's picture table and in kChildStyles, since both
// find the button by it. A fixed size pins minimum and maximum to the geometry.
BtnHover* makeButton(QWidget* parent, const char* name, const QRect& geometry, bool fixedSize)
{
    auto* button = new BtnHover(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    if (fixedSize) {
        button->setMinimumSize(geometry.size());
        button->setMaximumSize(geometry.size());
    }
    return button;
}
} // namespace

namespace {
// Each child's look, by object name.
struct ChildStyle {
    const char* objectName;
    const char* style;
};
const ChildStyle kChildStyles[] = {
    {"icoVideo", "background: transparent;"},
    {"lblTime", "color: #ffffff;\nbackground-color: #bebebebe"},
    {"lblVersion", "color: black;"},
    {"btnGalleryOpen",
     "background-color:transparent; \nborder-image: url(:/images/status3_galleryOpen_normal.png);"},
    {"btnGalleryClose",
     "background-color:transparent; \nborder-image: url(:/images/status3_galleryClose_normal.png);"},
    {"btnGallery", "background-color:transparent; \nborder-image: url(:/images/gallery_normal.png);"},
};
} // namespace

// Turns each row into an id rule on its own line, so the first becomes "#icoVideo { background:
// transparent; }".
QString Ui_GalleryWidget::styleSheet()
{
    QString sheet;
    for (const ChildStyle& child : kChildStyles) {
        sheet += QLatin1Char('#') + QLatin1String(child.objectName) + QStringLiteral(" { ")
            + QLatin1String(child.style) + QStringLiteral(" }\n");
    }
    return sheet;
}

void Ui_GalleryWidget::setupUi(QWidget* GalleryWidget, Styling styling)
{
    if (GalleryWidget->objectName().isEmpty())
        GalleryWidget->setObjectName(QStringLiteral("GalleryWidget"));
    GalleryWidget->resize(300, 165);
    GalleryWidget->setMinimumSize(QSize(0, 0));
    GalleryWidget->setMaximumSize(QSize(300, 165));

    lblThumbnail = new ThumbnailLabel(GalleryWidget);
    lblThumbnail->setObjectName(QStringLiteral("lblThumbnail"));
    lblThumbnail->setGeometry(QRect(45, 20, 216, 125));
    lblThumbnail->setPixmap(QPixmap(QStringLiteral(":/images/gallery_empty.png")));
    lblThumbnail->setScaledContents(true);
    // The margin is taken off each side before scaling, so without a frame the 216x125 label draws
    // its picture at 210x119.
    lblThumbnail->setMargin(3);

    icoVideo = new QLabel(GalleryWidget);
    icoVideo->setObjectName(QStringLiteral("icoVideo"));
    icoVideo->setGeometry(QRect(132, 65, 36, 36));
    icoVideo->setMinimumSize(QSize(36, 36));
    icoVideo->setMaximumSize(QSize(36, 36));
    icoVideo->setPixmap(QPixmap(QStringLiteral(":/images/icoVideo.png")));
    icoVideo->setScaledContents(false);

    lblTime = new QLabel(GalleryWidget);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    // Covers the bottom 30 pixels of the thumbnail: both end at y = 145 (115 + 30 and 20 + 125).
    lblTime->setGeometry(QRect(45, 115, 216, 30));
    lblTime->setFont(arialFont(12));
    lblTime->setAlignment(Qt::AlignCenter);

    btnGalleryOpen = makeButton(GalleryWidget, "btnGalleryOpen", QRect(15, 70, 15, 25),
                                true);
    btnGalleryClose = makeButton(GalleryWidget, "btnGalleryClose", QRect(270, 70, 15, 25),
                                 true);
    // Has the thumbnail's rectangle and is created after the thumbnail, video mark and time, so it
    // is stacked above them and receives the clicks on that area.
    btnGallery = makeButton(GalleryWidget, "btnGallery", QRect(45, 20, 216, 125),
                            false);

    lblVersion = new QLabel(GalleryWidget);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(QRect(100, 145, 100, 20));
    QFont versionFont = arialFont(9);
    versionFont.setWeight(50);
    lblVersion->setFont(versionFont);
    lblVersion->setAlignment(Qt::AlignCenter);

    // A widget holding many forms carries their look once, as one sheet: a sheet per child is
    // parsed and kept per child, about 4 KB for each item of a long list.
    if (styling == Styling::OwnSheet) {
        // Looks the children up by name, so it must run after they are created and named; a row
        // without a matching child is skipped.
        for (const ChildStyle& child : kChildStyles) {
            if (auto* w = GalleryWidget->findChild<QWidget*>(QLatin1String(child.objectName)))
                w->setStyleSheet(QLatin1String(child.style));
        }
    }

    retranslateUi(GalleryWidget);
    // Matches slots to children by object name, so it too needs the finished tree.
    QMetaObject::connectSlotsByName(GalleryWidget);
}

// Calling this again clears the time label as well, so the caller must then set its text anew.
void Ui_GalleryWidget::retranslateUi(QWidget* GalleryWidget)
{
    GalleryWidget->setWindowTitle(QCoreApplication::translate("GalleryWidget", "Form"));
    lblTime->setText(QString());
    btnGalleryOpen->setText(QString());
    btnGalleryClose->setText(QString());
    btnGallery->setText(QString());
    lblVersion->setText(QCoreApplication::translate("GalleryWidget", "Ver 1.0.0"));
}
