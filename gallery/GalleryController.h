// The main window's side of the gallery: the preview that steps through the library and the
// list on the gallery page (a view over a model of the library's records), kept in step with
// the media library and its thumbnails, which it asks for: the preview's record only until
// the page opens, then the rows on screen first and every other row's disk cache entry in the
// background. Main thread only. The main window owns the preview and the list layout; the
// controller makes the list view inside the layout's widget on the first opening and resets
// the list's model before the library releases the records it shows.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>

class GalleryListModel;
class GalleryListView;
class GalleryWidget;
class QBoxLayout;
class QWidget;
class SrcMedia;

class GalleryController : public QObject {
    Q_OBJECT
public:
    // itemParent: the widget the list is made under when there is no list layout (the main
    // window); preview: the gallery preview; listLayout: the gallery page's list (galleryshowArea).
    GalleryController(QWidget* itemParent, GalleryWidget* preview, QBoxLayout* listLayout,
                      QObject* parent = nullptr);
    ~GalleryController() override;

    const QList<SrcMedia*>& mediaList() const { return m_mediaList; }
    int currentIndex() const { return m_currentIndex; }
    GalleryWidget* preview() const { return m_preview; }
    bool listNeedsBuilding() const { return m_listNeedsBuilding; }
    // The list, null until the page first opens.
    GalleryListView* listView() const { return m_view; }
    GalleryListModel* listModel() const { return m_model; }
    // The records the list shows, top (newest) first.
    QList<SrcMedia*> listRecords() const;
    // The list thumbnail held for a record, null while none is.
    QImage listThumbnail(SrcMedia* media) const;

public slots:
    // SrcMediaManager::sigMediaListRefreshed, connected directly.
    void onMediaListRefreshed(QList<SrcMedia*> newList);
    // SrcThumbnailLoader::thumbnailLoaded: the preview's thumbnails.
    void onThumbnailLoaded(void* media, QImage thumbnail);
    // SrcThumbnailLoader::listThumbnailLoaded, connected by the controller itself.
    void onListThumbnailLoaded(void* media, QImage thumbnail);
    // The preview's arrows: btnGalleryOpen steps to newer records, btnGalleryClose to older.
    void onGalleryOpenClicked();
    void onGalleryCloseClicked();
    // The gallery page opens: the preview hides and the list is built the first time.
    void openGalleryPage();

private slots:
    void requestVisibleThumbnails();

private:
    // The widget the list lives in (the list layout's), or null.
    QWidget* listWidget() const;
    void makeList();
    void showInPreview(int index);
    void requestBackground(const QList<SrcMedia*>& records);

    QWidget* m_itemParent;
    GalleryWidget* m_preview;
    QBoxLayout* m_listLayout;

    QList<SrcMedia*> m_mediaList;
    QSet<void*> m_known;
    int m_currentIndex = -1;
    bool m_listNeedsBuilding = true;
    bool m_listConnected = false;
    GalleryListModel* m_model = nullptr;
    GalleryListView* m_view = nullptr;
};
