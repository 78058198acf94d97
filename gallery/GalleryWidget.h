// One media record on screen: its thumbnail, date and time, a video mark, and a transparent
// button over the thumbnail that opens the file with the desktop's application for it.
// Main thread only; the widget does not own the record (the media library does).
#pragma once

#include "gallery/ClickAwareWidget.h"
#include "gallery/Ui_GalleryWidget.h"

class SrcMedia;

class GalleryWidget : public ClickAwareWidget {
    Q_OBJECT
public:
    // FromParent: the parent (a list of items) carries Ui_GalleryWidget::styleSheet().
    explicit GalleryWidget(QWidget* parent = nullptr,
                           Ui_GalleryWidget::Styling styling = Ui_GalleryWidget::Styling::OwnSheet);

    // Shows the record's kind and time, and its thumbnail when it already has one. Null
    // forgets the record (before the library releases it) and leaves the labels as they are.
    void setMedia(SrcMedia* media);
    SrcMedia* media() const { return m_media; }
    // Shows the record's current thumbnail (after it arrived).
    void refreshThumbnail();

    // The date and time shown for a record, "yyyy/MM/dd  HH:mm".
    static QString timeText(const QDateTime& time);

    Ui_GalleryWidget ui;

public slots:
    void showMedia();

protected:
    // Presses are not passed on: a gallery item reacts to its open button only.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    SrcMedia* m_media = nullptr;
};
