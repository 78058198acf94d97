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
    // The item's size in the list: at least 250 x 150, at most the item form's 300 x 165.
    static constexpr int kItemWidth = 250;
    static constexpr int kItemHeight = 150;
    static constexpr int kItemMaxWidth = 300;
    static constexpr int kItemMaxHeight = 165;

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
    // Where a row's item lies, in viewport coordinates, as a vertical box layout placed the
    // item widgets (see rows()).
    QRect itemRect(int row) const;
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
    struct Rows {
        int itemHeight; // the item's height
        int pitch;      // from one row's top to the next
        int top;        // the item's offset in its row
    };
    int gap() const;
    Rows rows() const;
    QRect itemRectIn(const QRect& rowRect) const;
    void relayoutIfCellChanged();
    void scheduleVisibleRows();
    int buttonRowAt(const QPoint& pos) const;
    void setHoveredRow(int row);

    GalleryListModel* m_model = nullptr;
    GalleryWidget* m_painter = nullptr;
    QTimer m_visibleTimer;
    int m_pressedRow = -1;
    int m_hoveredRow = -1;
    int m_pitch = 0;
};
