// The main window's side of the gallery: the preview that steps through the library and the
// list of items on the gallery page, kept in step with the media library and its thumbnails.
// Main thread only. The main window owns the preview and the list layout; the controller
// creates the list items as children of the given parent and deletes them when a new library
// replaces them, so no item outlives the records the library releases.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>

class GalleryWidget;
class QBoxLayout;
class QWidget;
class SrcMedia;

class GalleryController : public QObject {
    Q_OBJECT
public:
    // itemParent: the widget the list items are created under (the main window);
    // preview: the gallery preview; listLayout: the gallery page's list (galleryshowArea).
    GalleryController(QWidget* itemParent, GalleryWidget* preview, QBoxLayout* listLayout,
                      QObject* parent = nullptr);
    ~GalleryController() override;

    const QList<SrcMedia*>& mediaList() const { return m_mediaList; }
    int currentIndex() const { return m_currentIndex; }
    GalleryWidget* preview() const { return m_preview; }
    GalleryWidget* lastListItem() const { return m_lastListItem; }
    bool listNeedsBuilding() const { return m_listNeedsBuilding; }
    // The list items, top (newest) first.
    QList<GalleryWidget*> listItems() const { return m_items; }

public slots:
    // SrcMediaManager::sigMediaListRefreshed, connected directly.
    void onMediaListRefreshed(QList<SrcMedia*> newList);
    // SrcThumbnailLoader::thumbnailLoaded.
    void onThumbnailLoaded(void* media, QImage thumbnail);
    // The preview's arrows: btnGalleryOpen steps to newer records, btnGalleryClose to older.
    void onGalleryOpenClicked();
    void onGalleryCloseClicked();
    // The gallery page opens: the preview hides and the list is built the first time.
    void openGalleryPage();

private:
    // The widget the list items live in (the list layout's), or null.
    QWidget* listWidget() const;
    GalleryWidget* makeListItem(SrcMedia* media);
    void clearList();
    void buildList();

    QWidget* m_itemParent;
    GalleryWidget* m_preview;
    QBoxLayout* m_listLayout;

    QList<SrcMedia*> m_mediaList;
    QSet<void*> m_known;
    int m_currentIndex = -1;
    GalleryWidget* m_lastListItem = nullptr;
    bool m_listNeedsBuilding = true;
    QList<GalleryWidget*> m_items;
    QHash<SrcMedia*, GalleryWidget*> m_itemByMedia;
};
