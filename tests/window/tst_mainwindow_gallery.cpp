// The window's gallery: the preview and its arrows, the gallery page's list, new snapshots on
// top, thumbnails arriving, and a new folder's scan replacing the list. Real files, no dongle.
#include "tst_mainwindow_fixture.h"

#include "gallery/GalleryController.h"
#include <QScreen>
#include "gallery/GalleryListView.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"

namespace {

// A small JPG of one colour, created now (the library orders by creation time).
QString makePhoto(const QString& folder, const QString& name, QColor colour)
{
    QImage img(160, 90, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = folder + QLatin1Char('/') + name;
    if (!img.save(path, "JPG"))
        qWarning("cannot write %s", qPrintable(path));
    QTest::qWait(20);
    return path;
}

// The gallery list's records from top to bottom.
QList<SrcMedia*> listItems(MainWindow& w) { return w.gallery()->listRecords(); }

QStringList names(const QList<SrcMedia*>& items)
{
    QStringList out;
    for (SrcMedia* item : items)
        out << (item ? QFileInfo(item->path).fileName() : QStringLiteral("<none>"));
    return out;
}

// A row shows a thumbnail when the list holds one for it, at the size the rows paint it.
bool listShowsThumbnail(MainWindow& w, SrcMedia* item)
{
    const QImage shown = w.gallery()->listThumbnail(item);
    return !shown.isNull() && shown.size() == w.gallery()->listView()->thumbnailSize();
}

bool showsItsThumbnail(GalleryWidget* item)
{
    const QPixmap shown = item->ui.lblThumbnail->pixmap(Qt::ReturnByValue);
    return item->media() && !item->media()->thumbnail.isNull() && !shown.isNull()
        && shown.size() == item->media()->thumbnail.size();
}

} // namespace

class TestMainWindowGallery : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_first;
    QTemporaryDir m_second;
    QTemporaryDir m_empty;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid() && m_first.isValid() && m_second.isValid() && m_empty.isValid());
        wtest::setUpProcess(m_config, wtest::Sound::Discarded);
        sim::setPlugged(false);
        makePhoto(m_first.path(), QStringLiteral("a.jpg"), Qt::red);
        makePhoto(m_first.path(), QStringLiteral("b.jpg"), Qt::green);
        makePhoto(m_first.path(), QStringLiteral("c.jpg"), Qt::blue);
        makePhoto(m_second.path(), QStringLiteral("x.jpg"), Qt::yellow);
        makePhoto(m_second.path(), QStringLiteral("y.jpg"), Qt::cyan);
        AppSetting::setString("exportDir", m_first.path().toUtf8().constData());
        m_window = wtest::openWindow();
    }

    void cleanupTestCase() { m_window.reset(); }

    void previewShowsTheNewestAndStepsWithoutWrapping()
    {
        MainWindow& w = *m_window;
        QTRY_COMPARE(w.mediaList().size(), 3);
        QCOMPARE(w.currentMediaIndex(), 0);
        GalleryWidget* preview = w.galleryPreview();
        QVERIFY(preview->isHidden()); // shown only after a save
        QCOMPARE(QFileInfo(preview->media()->path).fileName(), QStringLiteral("c.jpg"));

        w.onGalleryOpenClicked(); // towards newer: already the newest
        QCOMPARE(w.currentMediaIndex(), 0);
        const QString older[] = {QStringLiteral("b.jpg"), QStringLiteral("a.jpg"), QStringLiteral("a.jpg")};
        for (const QString& expected : older) {
            QTest::mouseClick(preview->ui.btnGalleryClose, Qt::LeftButton);
            QCOMPARE(QFileInfo(preview->media()->path).fileName(), expected);
        }
        QCOMPARE(w.currentMediaIndex(), 2);
        QTest::mouseClick(preview->ui.btnGalleryOpen, Qt::LeftButton);
        QCOMPARE(QFileInfo(preview->media()->path).fileName(), QStringLiteral("b.jpg"));
        QTRY_VERIFY(showsItsThumbnail(preview));
    }

    void galleryPageListsNewestOnTop()
    {
        MainWindow& w = *m_window;
        w.ui.widget_menu->show();
        w.ui.widget_menu->setCurrentIndex(2);
        w.galleryPreview()->show();

        QTest::mouseClick(w.ui.btngalleryopen, Qt::LeftButton);
        QCOMPARE(w.ui.widget_menu->currentIndex(), 3);
        QVERIFY(w.galleryPreview()->isHidden());
        QCOMPARE(w.ui.galleryDstPath->text(), w.ui.lblDstPath->text());
        const QList<SrcMedia*> items = listItems(w);
        QCOMPARE(names(items), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
        GalleryListView* view = w.gallery()->listView();
        QVERIFY(view && w.ui.galleryshowArea->indexOf(view) >= 0);
        QVERIFY(view->painter()->ui.btnGalleryOpen->isHidden());
        QVERIFY(view->painter()->ui.btnGalleryClose->isHidden());
        for (SrcMedia* item : items)
            QTRY_VERIFY(listShowsThumbnail(w, item));
        // On screen, where the window is composed with its OpenGL view: each row's thumbnail
        // shows its photo's colour.
        const QList<QColor> colours{Qt::blue, Qt::green, Qt::red};

        for (int row = 0; row < 3; ++row) {
            if (!view->viewport()->visibleRegion().contains(view->thumbnailButtonRect(row).center()))
                continue; // below the window's edge
            const QPoint centre = view->viewport()->mapTo(&w, view->thumbnailButtonRect(row).center() - QPoint(0, 20));
            auto shown = [&] {
                const QImage px = w.screen()->grabWindow(w.winId()).toImage();
                return px.rect().contains(centre) ? QColor(px.pixel(centre)) : QColor();
            };
            // The thumbnails come from their own thread: on busy cores that takes its time.
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(shown().red() - colours[row].red()) < 60
                                          && qAbs(shown().green() - colours[row].green()) < 60
                                          && qAbs(shown().blue() - colours[row].blue()) < 60,
                                      qPrintable(shown().name()), sanitized::eventMs());
        }

        QTest::mouseClick(w.ui.closegallery, Qt::LeftButton);
        QCOMPARE(w.ui.widget_menu->currentIndex(), 2);
        // Opening again does not build the list twice.
        QTest::mouseClick(w.ui.btngalleryopen, Qt::LeftButton);
        QCOMPARE(listItems(w), items);
        QCOMPARE(w.gallery()->listView(), view);
    }

    void aNewSnapshotGoesOnTopWithoutRebuilding()
    {
        MainWindow& w = *m_window;
        const QList<SrcMedia*> before = listItems(w);
        const QString path = makePhoto(m_first.path(), QStringLiteral("d.jpg"), Qt::white);
        SrcMediaManager::instance()->addMedia(path); // what a snapshot does after saving
        const QList<SrcMedia*> after = listItems(w);
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.mid(1), before);
        QCOMPARE(names(after).first(), QStringLiteral("d.jpg"));
        QCOMPARE(QFileInfo(w.galleryPreview()->media()->path).fileName(), QStringLiteral("d.jpg"));
        QCOMPARE(w.currentMediaIndex(), 0);
        QTRY_VERIFY(listShowsThumbnail(w, after.first()));
        QTRY_VERIFY(showsItsThumbnail(w.galleryPreview()));
    }

    // A file thrown away behind the window's back (a recording the user deleted after the
    // performance warning cut it) would stay a row that never gets its thumbnail: it leaves
    // the list with the next snapshot, and every row left shows its thumbnail.
    void aRemovedFileLeavesWithTheNextSnapshot()
    {
        MainWindow& w = *m_window;
        QVERIFY(QFile::remove(m_first.path() + QStringLiteral("/b.jpg")));
        const QString path = makePhoto(m_first.path(), QStringLiteral("e.jpg"), Qt::magenta);
        SrcMediaManager::instance()->addMedia(path);
        const QList<SrcMedia*> items = listItems(w);
        QCOMPARE(names(items), (QStringList{"e.jpg", "d.jpg", "c.jpg", "a.jpg"}));
        QCOMPARE(items, w.mediaList());
        QCOMPARE(w.galleryPreview()->media(), items.first());
        for (SrcMedia* item : items)
            QTRY_VERIFY_WITH_TIMEOUT(listShowsThumbnail(w, item), sanitized::eventMs(10000));
    }

    void aNewFolderReplacesTheList()
    {
        MainWindow& w = *m_window;
        SrcMediaManager::instance()->startScan(m_second.path()); // what a folder choice does
        QTRY_COMPARE(w.mediaList().size(), 2);
        QTRY_COMPARE(names(listItems(w)), (QStringList{"y.jpg", "x.jpg"}));
        // No item or preview keeps a record the library has released.
        for (SrcMedia* item : listItems(w))
            QVERIFY(w.mediaList().contains(item));
        QVERIFY(w.mediaList().contains(w.galleryPreview()->media()));

        // A scan that finds nothing announces the same list again: nothing changes.
        const QList<SrcMedia*> before = listItems(w);
        SrcMediaManager::instance()->startScan(m_empty.path());
        QTest::qWait(300);
        QCOMPARE(listItems(w), before);
    }

    void emptyLibraryArrowsDoNothing()
    {
        // A fresh window whose first scan finds nothing, with nothing announced before it.
        m_window.reset();
        const QList<SrcMedia*> none;
        auto w = wtest::openWindow();
        w->onMediaListRefreshed(none);
        QCOMPARE(w->currentMediaIndex(), -1);
        w->onGalleryOpenClicked();
        w->onGalleryCloseClicked();
        QCOMPARE(w->currentMediaIndex(), -1);
        QVERIFY(!w->galleryPreview()->media());
    }
};

QTEST_MAIN(TestMainWindowGallery)
#include "tst_mainwindow_gallery.moc"
