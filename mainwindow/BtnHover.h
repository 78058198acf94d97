// Image push button that lays a hover picture over itself while the mouse is over it and a
// pressed picture while the left button is held; the pictures come from a fixed table keyed by
// the button's object name. Main thread only; the overlay is a child owned by the button.
#pragma once

#include <QPushButton>
#include <QString>

class QEvent;
class QMouseEvent;

class BtnHover : public QPushButton {
    Q_OBJECT
public:
    explicit BtnHover(QWidget* parent);
    ~BtnHover() override;

    // Hover and pressed image file names (under ":/images/") for an object name; false when the
    // name has no row. Exact, case-sensitive match.
    static bool imagesFor(const QString& objectName, QString* hoverImage, QString* pressedImage);

    // The widget that carries the hover/pressed picture (exposed for inspection by tests).
    // Made on first use: most buttons of a long gallery list are never hovered.
    QWidget* overlay() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void showImage(bool pressed);

    // Drawn over the button so the button's own style sheet (its normal or selected look)
    // is never touched. Hidden while the mouse is elsewhere.
    mutable QWidget* m_overlay = nullptr;
};
