#include "gallery/GalleryListView.h"

#include "gallery/GalleryListModel.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>

// Paints a row by setting the view's painting widget to the row's record and rendering it in
// place: the same children, sheets and hover picture as an item widget of its own.
class GalleryItemDelegate : public QStyledItemDelegate {
public:
    explicit GalleryItemDelegate(GalleryListView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(GalleryListView::kItemWidth, m_view->rowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        GalleryWidget* item = m_view->m_painter;
        auto* media = index.data(GalleryListModel::MediaRole).value<SrcMedia*>();
        if (!item || !media)
            return;
        const QRect place = m_view->itemRectIn(option.rect);
        const QSize size = place.size();
        if (item->size() != size)
            item->resize(size);
        item->ui.icoVideo->setVisible(media->isVideo);
        item->ui.lblTime->setText(GalleryWidget::timeText(media->birthTime));
        const QImage thumbnail = index.data(GalleryListModel::ThumbnailRole).value<QImage>();
        item->ui.lblThumbnail->setPixmap(thumbnail.isNull() ? m_placeholder
                                                            : QPixmap::fromImage(thumbnail, Qt::NoFormatConversion));
        const bool hovered = index.row() == m_view->m_hoveredRow;
        if (hovered) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(item->ui.btnGallery, &enter);
        }
        // Through a picture of the item: rendered straight into the painter of the viewport
        // being painted, the rows stayed blank on the main window's screen (grabs showed them).
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (m_buffer.size() != size * ratio)
            m_buffer = QPixmap(size * ratio);
        m_buffer.setDevicePixelRatio(ratio);
        m_buffer.fill(Qt::transparent);
        item->render(&m_buffer, QPoint(), QRegion(),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        painter->drawPixmap(place.topLeft(), m_buffer);
        if (hovered) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(item->ui.btnGallery, &leave);
        }
    }

private:
    GalleryListView* m_view;
    mutable QPixmap m_buffer;
    const QPixmap m_placeholder{QStringLiteral(":/images/gallery_empty.png")};
};

GalleryListView::GalleryListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("galleryList"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setItemDelegate(new GalleryItemDelegate(this));

    // Shown, so it renders with its children, but placed where the viewport never shows it.
    m_painter = new GalleryWidget(viewport(), Ui_GalleryWidget::Styling::FromParent);
    m_painter->ui.btnGalleryOpen->hide();
    m_painter->ui.btnGalleryClose->hide();
    m_painter->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_painter->setGeometry(-10 * kItemWidth, -10 * kItemHeight, kItemWidth, kItemHeight);
    m_painter->show();

    m_visibleTimer.setSingleShot(true);
    m_visibleTimer.setInterval(0);
    connect(&m_visibleTimer, &QTimer::timeout, this, &GalleryListView::visibleRowsChanged);
}

void GalleryListView::setGalleryModel(GalleryListModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &GalleryListView::scheduleVisibleRows);
    connect(model, &QAbstractItemModel::rowsInserted, this, &GalleryListView::scheduleVisibleRows);
    scheduleVisibleRows();
}

int GalleryListView::gap() const
{
    // The gap a vertical box layout leaves between its items.
    return qMax(0, style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, this));
}

GalleryListView::Rows GalleryListView::rows() const
{
    // What a vertical box layout does with items of 150 to 165 pixels: below their minimum
    // the list scrolls; between the two they share the height; beyond their maximum the rest
    // is split evenly above, between and below them.
    const int count = model() ? model()->rowCount() : 0;
    Rows r{kItemHeight, kItemHeight + gap(), 0};
    if (count <= 0)
        return r;
    const int space = viewport()->height() - (count - 1) * gap();
    if (space >= count * kItemMaxHeight) {
        r.itemHeight = kItemMaxHeight;
        r.top = (space - count * kItemMaxHeight) / (count + 1);
    } else if (space >= count * kItemHeight) {
        r.itemHeight = space / count;
    }
    r.pitch = r.top + r.itemHeight + gap();
    return r;
}

int GalleryListView::rowHeight() const { return rows().pitch; }

QRect GalleryListView::itemRectIn(const QRect& rowRect) const
{
    const Rows r = rows();
    const int width = qBound(kItemWidth, rowRect.width(), kItemMaxWidth);
    return QRect(rowRect.x() + qMax(0, (rowRect.width() - width) / 2), rowRect.y() + r.top, width,
                 r.itemHeight);
}

QRect GalleryListView::itemRect(int row) const
{
    if (!model())
        return QRect();
    return itemRectIn(visualRect(model()->index(row, 0)));
}

void GalleryListView::relayoutIfCellChanged()
{
    const int pitch = rows().pitch;
    if (pitch == m_pitch)
        return;
    m_pitch = pitch;
    // Uniform rows keep the first row's size: a new share needs a new layout.
    scheduleDelayedItemsLayout();
}

QSize GalleryListView::thumbnailSize() const
{
    const QLabel* label = m_painter->ui.lblThumbnail;
    const int margin = label->margin();
    const QSize contents = label->contentsRect().adjusted(margin, margin, -margin, -margin).size();
    return contents * devicePixelRatioF();
}

int GalleryListView::firstVisibleRow() const
{
    if (!model() || model()->rowCount() == 0)
        return 0;
    const QModelIndex top = indexAt(QPoint(1, 0));
    return top.isValid() ? top.row() : 0;
}

int GalleryListView::lastVisibleRow() const
{
    if (!model() || model()->rowCount() == 0)
        return -1;
    const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 1));
    return bottom.isValid() ? bottom.row() : model()->rowCount() - 1;
}

QRect GalleryListView::thumbnailButtonRect(int row) const
{
    if (!model())
        return QRect();
    return m_painter->ui.btnGallery->geometry().translated(itemRect(row).topLeft());
}

int GalleryListView::buttonRowAt(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    if (!at.isValid() || !thumbnailButtonRect(at.row()).contains(pos))
        return -1;
    return at.row();
}

void GalleryListView::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int previous = m_hoveredRow;
    m_hoveredRow = row;
    if (previous >= 0 && model())
        update(model()->index(previous, 0));
    if (row >= 0 && model())
        update(model()->index(row, 0));
}

void GalleryListView::mousePressEvent(QMouseEvent* event)
{
    // Like the item widgets: a press is not passed on (no selection, no current row); only a
    // click on the thumbnail button does anything.
    m_pressedRow = event->button() == Qt::LeftButton ? buttonRowAt(event->pos()) : -1;
}

void GalleryListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = buttonRowAt(event->pos());
    const bool clicked = row >= 0 && row == m_pressedRow;
    m_pressedRow = -1;
    if (!clicked || !m_model)
        return;
    if (SrcMedia* media = m_model->record(row))
        QDesktopServices::openUrl(QUrl::fromLocalFile(media->path));
}

void GalleryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click, as a button takes it.
    mousePressEvent(event);
}

void GalleryListView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredRow(buttonRowAt(event->pos()));
}

void GalleryListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    setHoveredRow(-1);
}

void GalleryListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayoutIfCellChanged();
    scheduleVisibleRows();
}

void GalleryListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The hover picture moved with the pixels; the row under the mouse is another one now.
    setHoveredRow(-1);
    scheduleVisibleRows();
}

void GalleryListView::scheduleVisibleRows()
{
    relayoutIfCellChanged();
    if (!m_visibleTimer.isActive())
        m_visibleTimer.start();
}
