// Widget tree of one gallery item: thumbnail, video mark, date and time, the two arrow
// buttons of the preview and the transparent open button over the thumbnail. Main thread
// only; the widgets are owned by the form they are set up on, this class keeps pointers.
#pragma once

#include "mainwindow/BtnHover.h"

#include <QLabel>
#include <QString>
#include <QWidget>

class Ui_GalleryWidget {
public:
    QLabel* lblThumbnail = nullptr;
    QLabel* icoVideo = nullptr;
    QLabel* lblTime = nullptr;
    BtnHover* btnGalleryOpen = nullptr;
    BtnHover* btnGalleryClose = nullptr;
    BtnHover* btnGallery = nullptr;
    QLabel* lblVersion = nullptr;

    // Where the children's look comes from: a sheet on each child, or one sheet set once on a
    // widget that holds many forms (styleSheet(), the same rules by object name).
    enum class Styling { OwnSheet, FromParent };
    void setupUi(QWidget* GalleryWidget, Styling styling = Styling::OwnSheet);
    // The children's look as one sheet, by object name.
    static QString styleSheet();
    void retranslateUi(QWidget* GalleryWidget);
};
