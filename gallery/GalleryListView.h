// The gallery page's list view: one row per record of a GalleryListModel, each painted by one
// hidden-away GalleryWidget set to the row's record (so a row looks exactly like an item
// widget of its own), newest on top. A click on a row's thumbnail opens its file; rows
// coming into view are announced so their thumbnails can be asked for. Main thread only; the
// view owns its painting widget and its delegate, not the model.
#pragma once

#include <QListView>
#include <QPoint>
#include <QTimer>

class GalleryListModel;
class GalleryWidget;
class SrcMedia;

class GalleryListView : public QListView {
    Q_OBJECT
public:
    // The item's size in the list (its minimum as a list item) and the thumbnail painted in it.
    static constexpr int kItemWidth = 250;
    static constexpr int kItemHeight = 150;

    explicit GalleryListView(QWidget* parent = nullptr);

    void setGalleryModel(GalleryListModel* model);
    GalleryListModel* galleryModel() const { return m_model; }
    // The size list thumbnails are made at: the thumbnail label's contents, in device pixels.
    QSize thumbnailSize() const;
    // Rows at least partly on screen, top first; first > last when none are.
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    // Where the thumbnail button of a row lies, in viewport coordinates.
    QRect thumbnailButtonRect(int row) const;
    // The widget that paints the rows (for tests that compare the look).
    GalleryWidget* painter() const { return m_painter; }
    int rowHeight() const;

signals:
    // Rows came into view or the list changed; coalesced to at most one per event loop turn.
    void visibleRowsChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class GalleryItemDelegate;
    void scheduleVisibleRows();
    int buttonRowAt(const QPoint& pos) const;
    void setHoveredRow(int row);

    GalleryListModel* m_model = nullptr;
    GalleryWidget* m_painter = nullptr;
    QTimer m_visibleTimer;
    int m_pressedRow = -1;
    int m_hoveredRow = -1;
};
