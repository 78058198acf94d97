#include "gallery/GalleryController.h"

#include "analytics/DebugLogger.h"
#include "gallery/GalleryListModel.h"
#include "gallery/GalleryListView.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QBoxLayout>

GalleryController::GalleryController(QWidget* itemParent, GalleryWidget* preview,
                                     QBoxLayout* listLayout, QObject* parent)
    : QObject(parent), m_itemParent(itemParent), m_preview(preview), m_listLayout(listLayout),
      m_model(new GalleryListModel(this))
{
    // The items' look is set once on the list's widget: the widget that paints the rows takes
    // it from there, like the item widgets did.
    if (QWidget* list = listWidget()) {
        const QString items = Ui_GalleryWidget::styleSheet();
        if (!list->styleSheet().contains(items))
            list->setStyleSheet(list->styleSheet() + items);
    }
}

GalleryController::~GalleryController() = default;

QWidget* GalleryController::listWidget() const
{
    return m_listLayout ? m_listLayout->parentWidget() : nullptr;
}

QList<SrcMedia*> GalleryController::listRecords() const { return m_model->records(); }

QImage GalleryController::listThumbnail(SrcMedia* media) const { return m_model->thumbnail(media); }

void GalleryController::makeList()
{
    if (m_view)
        return;
    QWidget* list = listWidget();
    m_view = new GalleryListView(list ? list : m_itemParent);
    m_view->setGalleryModel(m_model);
    if (m_listLayout)
        m_listLayout->addWidget(m_view);
    connect(m_view, &GalleryListView::visibleRowsChanged, this,
            &GalleryController::requestVisibleThumbnails);
}

void GalleryController::onMediaListRefreshed(QList<SrcMedia*> newList)
{
    const QList<SrcMedia*> previous = m_mediaList;
    m_mediaList = newList;
    m_known.clear();
    for (SrcMedia* media : qAsConst(m_mediaList))
        m_known.insert(media);

    if (!m_listNeedsBuilding && newList != previous) {
        // A snapshot puts one record on top of the unchanged library; anything else is a new
        // library, whose rows are replaced before the old records are released.
        const bool oneOnTop = newList.size() == previous.size() + 1 && newList.mid(1) == previous;
        if (oneOnTop) {
            m_model->prepend(newList.first());
            requestBackground({newList.first()});
        } else {
            m_model->setRecords(newList);
            requestBackground(newList);
        }
    }

    if (m_mediaList.isEmpty()) {
        m_currentIndex = -1;
        // The preview must not keep a record the library may release.
        if (m_preview)
            m_preview->setMedia(nullptr);
        return;
    }
    // Only the preview's record is made now: nothing else is on screen until the page opens.
    showInPreview(0);
}

void GalleryController::showInPreview(int index)
{
    m_currentIndex = index;
    SrcMedia* record = m_mediaList.at(index);
    if (m_preview) {
        // The preview's thumbnails are kept for the newest record and the one shown only, so
        // stepping through a long library holds two of them, not one per step.
        SrcMedia* left = m_preview->media();
        if (left && left != record && m_known.contains(left) && left != m_mediaList.first())
            left->thumbnail = QImage();
        m_preview->setMedia(record);
    }
    SrcThumbnailLoader::requestThumbnail(record);
}

void GalleryController::onThumbnailLoaded(void* media, QImage thumbnail)
{
    if (!m_known.contains(media))
        return;
    auto* record = static_cast<SrcMedia*>(media);
    const bool shown = m_preview && m_preview->media() == record;
    if (!shown && record != m_mediaList.first())
        return; // stepped past while it was made
    record->thumbnail = thumbnail;
    // No thumbnail could be made: the placeholder stays.
    if (thumbnail.isNull())
        return;
    if (shown)
        m_preview->refreshThumbnail();
}

void GalleryController::onListThumbnailLoaded(void* media, QImage thumbnail)
{
    if (!m_known.contains(media))
        return;
    m_model->setThumbnail(static_cast<SrcMedia*>(media), thumbnail);
}

void GalleryController::onGalleryOpenClicked()
{
    DebugLogger::instance()->logInfo(QStringLiteral("onGalleryOpenClicked"));
    if (m_mediaList.isEmpty())
        return;
    showInPreview(qMax(0, m_currentIndex - 1));
}

void GalleryController::onGalleryCloseClicked()
{
    DebugLogger::instance()->logInfo(QStringLiteral("onGalleryCloseClicked"));
    if (m_mediaList.isEmpty())
        return;
    showInPreview(qMin(m_mediaList.size() - 1, m_currentIndex + 1));
}

void GalleryController::openGalleryPage()
{
    if (m_preview)
        m_preview->hide();
    if (m_listNeedsBuilding) {
        makeList();
        m_model->setRecords(m_mediaList);
        m_listNeedsBuilding = false;
        requestBackground(m_mediaList);
    }
}

void GalleryController::requestBackground(const QList<SrcMedia*>& records)
{
    if (!m_view || records.isEmpty())
        return;
    SrcThumbnailLoader::requestBackground(records, m_view->thumbnailSize());
}

void GalleryController::requestVisibleThumbnails()
{
    if (!m_view)
        return;
    if (!m_listConnected && SrcThumbnailLoader::instance()) {
        connect(SrcThumbnailLoader::instance(), &SrcThumbnailLoader::listThumbnailLoaded, this,
                &GalleryController::onListThumbnailLoaded, Qt::QueuedConnection);
        m_listConnected = true;
    }
    const int first = m_view->firstVisibleRow();
    const int last = m_view->lastVisibleRow();
    if (last < first)
        return;
    m_model->markShown(first, last);
    // On screen top to bottom, then the screen below it: scrolling on finds them ready.
    const int ahead = last - first + 1;
    QList<SrcMedia*> wanted;
    for (int row = first; row <= qMin(m_model->rowCount() - 1, last + ahead); ++row) {
        SrcMedia* record = m_model->record(row);
        if (!m_model->hasThumbnail(record) && !m_model->failed(record))
            wanted << record;
    }
    SrcThumbnailLoader::requestListThumbnails(wanted, m_view->thumbnailSize());
}
