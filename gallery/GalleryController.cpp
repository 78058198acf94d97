#include "gallery/GalleryController.h"

#include "analytics/DebugLogger.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QBoxLayout>

GalleryController::GalleryController(QWidget* itemParent, GalleryWidget* preview,
                                     QBoxLayout* listLayout, QObject* parent)
    : QObject(parent), m_itemParent(itemParent), m_preview(preview), m_listLayout(listLayout)
{
    // The items' look is set once on the list's widget rather than on every item: each sheet
    // is parsed and kept per widget it is set on.
    if (QWidget* list = listWidget()) {
        const QString items = Ui_GalleryWidget::styleSheet();
        if (!list->styleSheet().contains(items))
            list->setStyleSheet(list->styleSheet() + items);
    }
}

QWidget* GalleryController::listWidget() const
{
    return m_listLayout ? m_listLayout->parentWidget() : nullptr;
}

GalleryController::~GalleryController() = default;

GalleryWidget* GalleryController::makeListItem(SrcMedia* media)
{
    // Made straight inside the list's widget: the layout would move it there anyway, and that
    // move styles all the widgets of the item a second time under the page's style sheet,
    // which kept about 40 KB of style caches per item.
    QWidget* list = listWidget();
    auto* item = list ? new GalleryWidget(list, Ui_GalleryWidget::Styling::FromParent)
                      : new GalleryWidget(m_itemParent);
    m_lastListItem = item;
    item->show();
    item->resize(250, 150);
    item->setMinimumSize(250, 150);
    item->setMedia(media);
    item->ui.btnGalleryOpen->hide();
    item->ui.btnGalleryClose->hide();
    if (m_listLayout)
        m_listLayout->insertWidget(0, item);
    m_items.prepend(item);
    m_itemByMedia.insert(media, item);
    return item;
}

void GalleryController::clearList()
{
    // Deleted at once, not later: the records they show are released as soon as the
    // announcement that replaced them returns.
    for (GalleryWidget* item : qAsConst(m_items))
        delete item;
    m_items.clear();
    m_itemByMedia.clear();
    m_lastListItem = nullptr;
}

void GalleryController::buildList()
{
    for (int i = m_mediaList.size() - 1; i >= 0; --i)
        makeListItem(m_mediaList.at(i));
    // Places the items now. Until the list's widget has grown and its layout has run, the
    // items sit squeezed at its top, and a paint in between would draw every one of them: a
    // thousand thumbnail scalings, and heap holes from their buffers among the items' style
    // data. The scroll area would grow the widget to this same height a little later.
    if (QWidget* list = listWidget()) {
        list->resize(list->width(), qMax(list->height(), list->minimumSizeHint().height()));
        m_listLayout->activate();
    }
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
        // library, whose list is made again from scratch.
        const bool oneOnTop = newList.size() == previous.size() + 1 && newList.mid(1) == previous;
        if (oneOnTop) {
            makeListItem(newList.first());
        } else {
            clearList();
            buildList();
        }
    }

    if (m_mediaList.isEmpty()) {
        m_currentIndex = -1;
        // The preview must not keep a record the library may release.
        if (m_preview)
            m_preview->setMedia(nullptr);
        return;
    }
    m_currentIndex = 0;
    if (m_preview)
        m_preview->setMedia(m_mediaList.first());
    // Newest first, so the records the user sees first get their thumbnails first.
    for (SrcMedia* media : qAsConst(m_mediaList))
        SrcThumbnailLoader::requestThumbnail(media);
}

void GalleryController::onThumbnailLoaded(void* media, QImage thumbnail)
{
    if (!m_known.contains(media))
        return;
    auto* record = static_cast<SrcMedia*>(media);
    record->thumbnail = thumbnail;
    // No thumbnail could be made: the placeholder stays.
    if (thumbnail.isNull())
        return;
    if (m_preview && m_preview->media() == record)
        m_preview->refreshThumbnail();
    // Every item showing the record, also those made before the thumbnail arrived.
    if (GalleryWidget* item = m_itemByMedia.value(record))
        item->refreshThumbnail();
}

void GalleryController::onGalleryOpenClicked()
{
    DebugLogger::instance()->logInfo(QStringLiteral("onGalleryOpenClicked"));
    if (m_mediaList.isEmpty())
        return;
    m_currentIndex = qMax(0, m_currentIndex - 1);
    if (m_preview)
        m_preview->setMedia(m_mediaList.at(m_currentIndex));
}

void GalleryController::onGalleryCloseClicked()
{
    DebugLogger::instance()->logInfo(QStringLiteral("onGalleryCloseClicked"));
    if (m_mediaList.isEmpty())
        return;
    m_currentIndex = qMin(m_mediaList.size() - 1, m_currentIndex + 1);
    if (m_preview)
        m_preview->setMedia(m_mediaList.at(m_currentIndex));
}

void GalleryController::openGalleryPage()
{
    if (m_preview)
        m_preview->hide();
    if (m_listNeedsBuilding) {
        buildList();
        m_listNeedsBuilding = false;
    }
}
