// The thumbnail label of a gallery item: a QLabel that scales its picture to its contents each
// time it paints instead of keeping the scaled copy. Main thread only; the pixmap it shows is
// shared with the media record, which owns the pixels.
#pragma once

#include <QLabel>

class ThumbnailLabel : public QLabel {
    Q_OBJECT
public:
    explicit ThumbnailLabel(QWidget* parent = nullptr);

protected:
    // With scaled contents, QLabel keeps a scaled copy of its pixmap from its first paint on:
    // about 100 KB per item, which a gallery of a thousand items scrolled through once would
    // hold for good. The copy is made for the paint only; the pixels on screen are the same.
    void paintEvent(QPaintEvent* event) override;
};
