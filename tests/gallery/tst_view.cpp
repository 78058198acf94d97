// The gallery widgets: the 300 ms click rule, what an item shows and opens, how the gallery
// page's rows look and open, and how the preview and the list follow the library, its
// snapshots, new scans and the thumbnails as they arrive, with a bounded number of them held,
// down to real files through the real library and loader.
#include "SanitizedBuild.h"
#include "MediaFixtures.h"

#include "gallery/ClickAwareWidget.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryListModel.h"
#include "gallery/GalleryListView.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
qint64 g_fakeNowMs = 0;
qint64 fakeClock() { return g_fakeNowMs; }
} // namespace

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls.append(url); }
};

class TestView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    UrlCatcher m_catcher;
    std::vector<std::unique_ptr<SrcMedia>> m_records;

    SrcMedia* record(const QString& name, const QDateTime& time)
    {
        m_records.emplace_back(new SrcMedia(m_dir.filePath(name)));
        m_records.back()->birthTime = time;
        return m_records.back().get();
    }
    QList<SrcMedia*> library(int n, const QString& prefix)
    {
        QList<SrcMedia*> list;
        const QDateTime newest(QDate(2024, 5, 1), QTime(12, 0));
        for (int i = 0; i < n; ++i)
            list << record(QStringLiteral("%1%2.jpg").arg(prefix).arg(i), newest.addSecs(-60 * i));
        return list;
    }
    // A thumbnail as the loader makes it.
    static QImage solid(const QColor& c)
    {
        QImage image(370, 220, QImage::Format_RGB888);
        image.fill(c);
        return image;
    }
    static QRgb shownColor(const GalleryWidget* w)
    {
        const QPixmap p = w->ui.lblThumbnail->pixmap(Qt::ReturnByValue);
        return p.isNull() ? 0 : p.toImage().pixel(p.width() / 2, p.height() / 2);
    }
    // A stand-in for the main window's part: a preview with its arrows connected, and a list
    // layout on a page.
    struct Window {
        QWidget window;
        QWidget page{&window};
        QVBoxLayout* layout = new QVBoxLayout(&page);
        GalleryWidget* preview = new GalleryWidget(&window);
        GalleryController controller{&window, preview, layout};
        Window()
        {
            preview->hide();
            QObject::connect(preview->ui.btnGalleryOpen, SIGNAL(clicked()), &controller,
                             SLOT(onGalleryOpenClicked()));
            QObject::connect(preview->ui.btnGalleryClose, SIGNAL(clicked()), &controller,
                             SLOT(onGalleryCloseClicked()));
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "openUrl");
    }
    void init() { m_catcher.urls.clear(); }
    void cleanup() { ClickAwareWidget::setClock(nullptr); }

    void clickRule_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("left, at once") << int(Qt::LeftButton) << 0 << true;
        QTest::newRow("left, 300 ms") << int(Qt::LeftButton) << 300 << true;
        QTest::newRow("left, 301 ms") << int(Qt::LeftButton) << 301 << false;
        QTest::newRow("left, 5 s") << int(Qt::LeftButton) << 5000 << false;
        QTest::newRow("right, at once") << int(Qt::RightButton) << 0 << false;
        QTest::newRow("middle, at once") << int(Qt::MiddleButton) << 0 << false;
    }
    void clickRule()
    {
        QFETCH(int, button);
        QFETCH(int, heldMs);
        QFETCH(bool, clicks);
        ClickAwareWidget::setClock(fakeClock);
        ClickAwareWidget widget;
        widget.resize(100, 100);
        QSignalSpy clicked(&widget, &ClickAwareWidget::clicked);
        g_fakeNowMs = 1700000000000;
        QTest::mousePress(&widget, Qt::MouseButton(button), {}, QPoint(10, 10));
        g_fakeNowMs += heldMs;
        QTest::mouseRelease(&widget, Qt::MouseButton(button), {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), clicks ? 1 : 0);
    }

    void releaseWithoutPressIsNoClick()
    {
        ClickAwareWidget widget;
        QSignalSpy clicked(&widget, &ClickAwareWidget::clicked);
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 0);
    }

    void itemShowsKindAndTime()
    {
        GalleryWidget widget;
        widget.show();
        QCOMPARE(widget.objectName(), QStringLiteral("GalleryWidget"));
        QCOMPARE(widget.ui.lblVersion->text(), QStringLiteral("Ver 1.0.0"));
        QVERIFY(!widget.ui.icoVideo->isVisible());
        QCOMPARE(widget.ui.lblTime->text(), QString());
        const QImage placeholder(QStringLiteral(":/images/gallery_empty.png"));
        QVERIFY(!placeholder.isNull());
        QCOMPARE(widget.ui.lblThumbnail->pixmap(Qt::ReturnByValue).toImage().convertToFormat(placeholder.format()),
                 placeholder);

        SrcMedia* video = record(QStringLiteral("a.mp4"), QDateTime(QDate(2024, 2, 3), QTime(9, 5, 59)));
        QVERIFY(video->isVideo);
        widget.setMedia(video);
        QCOMPARE(widget.ui.lblTime->text(), QStringLiteral("2024/02/03  09:05"));
        QVERIFY(widget.ui.icoVideo->isVisible());

        SrcMedia* photo = record(QStringLiteral("b.JPG"), QDateTime(QDate(2023, 12, 31), QTime(23, 59)));
        photo->thumbnail = solid(Qt::red);
        widget.setMedia(photo);
        QCOMPARE(widget.ui.lblTime->text(), QStringLiteral("2023/12/31  23:59"));
        QVERIFY(!widget.ui.icoVideo->isVisible());
        QVERIFY(fixtures::near(shownColor(&widget), Qt::red, 0));

        // A record without a thumbnail leaves the picture alone until its thumbnail comes.
        SrcMedia* pending = record(QStringLiteral("c.jpg"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        widget.setMedia(pending);
        QVERIFY(fixtures::near(shownColor(&widget), Qt::red, 0));
        pending->thumbnail = solid(Qt::blue);
        widget.refreshThumbnail();
        QVERIFY(fixtures::near(shownColor(&widget), Qt::blue, 0));
    }

    void thumbnailButtonOpensTheFile()
    {
        GalleryWidget widget;
        widget.show();
        QTest::mouseClick(widget.ui.btnGallery, Qt::LeftButton);
        QVERIFY(m_catcher.urls.isEmpty()); // nothing set yet

        SrcMedia* media = record(QStringLiteral("my clip \u5f71\u7247.mp4"), QDateTime::currentDateTime());
        widget.setMedia(media);
        QTest::mouseClick(widget.ui.btnGallery, Qt::LeftButton);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(media->path)});

        // Presses and double clicks on the item itself open nothing and are no click.
        QSignalSpy clicked(&widget, &ClickAwareWidget::clicked);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(&widget, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(m_catcher.urls.size(), 1);
    }

    void previewArrowsStopAtTheEnds()
    {
        Window w;
        w.preview->show();
        // Empty library: the arrows do nothing.
        w.controller.onMediaListRefreshed({});
        QTest::mouseClick(w.preview->ui.btnGalleryOpen, Qt::LeftButton);
        QTest::mouseClick(w.preview->ui.btnGalleryClose, Qt::LeftButton);
        QCOMPARE(w.controller.currentIndex(), -1);
        QCOMPARE(w.preview->media(), nullptr);

        const QList<SrcMedia*> list = library(3, QStringLiteral("arrow"));
        w.controller.onMediaListRefreshed(list);
        QCOMPARE(w.controller.currentIndex(), 0);
        QCOMPARE(w.preview->media(), list[0]);
        QTest::mouseClick(w.preview->ui.btnGalleryOpen, Qt::LeftButton); // newer: already newest
        QCOMPARE(w.preview->media(), list[0]);
        QTest::mouseClick(w.preview->ui.btnGalleryClose, Qt::LeftButton);
        QCOMPARE(w.preview->media(), list[1]);
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(w.preview->ui.btnGalleryClose, Qt::LeftButton);
        QCOMPARE(w.controller.currentIndex(), 2);
        QCOMPARE(w.preview->media(), list[2]);
        QTest::mouseClick(w.preview->ui.btnGalleryOpen, Qt::LeftButton);
        QCOMPARE(w.preview->media(), list[1]);
    }

    // The list is built when the page first opens and then follows every announcement: one
    // row on top for a snapshot, nothing for an unchanged library, fresh rows for a new one.
    void listFollowsTheLibrary()
    {
        Window w;
        const QList<SrcMedia*> first = library(3, QStringLiteral("lib"));
        w.controller.onMediaListRefreshed(first);
        QVERIFY(w.controller.listRecords().isEmpty());
        QVERIFY(!w.controller.listView());
        w.preview->show();
        w.controller.openGalleryPage();
        QVERIFY(!w.preview->isVisible());
        QCOMPARE(w.controller.listRecords(), first);
        GalleryListView* view = w.controller.listView();
        QVERIFY(view);
        QCOMPARE(w.layout->indexOf(view), 0);
        // Rows top to bottom, an item's height apart at least.
        for (int i = 1; i < first.size(); ++i)
            QVERIFY(view->visualRect(view->model()->index(i, 0)).y()
                    >= view->visualRect(view->model()->index(i - 1, 0)).y() + 150);
        w.controller.openGalleryPage();
        QCOMPARE(w.controller.listView(), view);

        // The same library announced again (a folder choice that found nothing).
        w.controller.onMediaListRefreshed(first);
        QCOMPARE(w.controller.listRecords(), first);

        // A snapshot: one new row on top, the others untouched.
        SrcMedia* shot = record(QStringLiteral("shot.jpg"), QDateTime::currentDateTime());
        QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
        w.controller.onMediaListRefreshed(QList<SrcMedia*>{shot} + first);
        QCOMPARE(w.controller.listRecords(), QList<SrcMedia*>{shot} + first);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(w.preview->media(), shot);

        // A new library: the rows show exactly the new records.
        const QList<SrcMedia*> second = library(2, QStringLiteral("other"));
        w.controller.onMediaListRefreshed(second);
        QCOMPARE(w.controller.listRecords(), second);
        QCOMPARE(w.preview->media(), second[0]);
    }

    void thumbnailsReachRowsAndPreview()
    {
        Window w;
        const QList<SrcMedia*> list = library(4, QStringLiteral("thumb"));
        w.controller.onMediaListRefreshed(list);
        w.controller.openGalleryPage();

        // Rows whose thumbnails arrive after they were made hold them; the preview's own
        // thumbnail comes on its own way.
        const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 3; i >= 0; --i)
            w.controller.onListThumbnailLoaded(list[i], solid(colors[i]));
        for (int i = 0; i < 4; ++i)
            QVERIFY(fixtures::near(w.controller.listThumbnail(list[i]).pixel(5, 5), colors[i], 0));
        QVERIFY(list[0]->thumbnail.isNull());
        w.controller.onThumbnailLoaded(list[0], solid(Qt::magenta));
        QVERIFY(fixtures::near(shownColor(w.preview), Qt::magenta, 0));

        // A video that could not be decoded keeps its placeholder and is not asked for again.
        SrcMedia* broken = record(QStringLiteral("broken.mp4"), QDateTime::currentDateTime());
        w.controller.onMediaListRefreshed(QList<SrcMedia*>{broken} + list);
        w.controller.onListThumbnailLoaded(broken, QImage());
        QVERIFY(w.controller.listThumbnail(broken).isNull());
        QVERIFY(w.controller.listModel()->failed(broken));

        // After a new library, results for the released records are dropped.
        const QList<SrcMedia*> next = library(1, QStringLiteral("next"));
        w.controller.onMediaListRefreshed(next);
        w.controller.onListThumbnailLoaded(list[2], solid(Qt::white));
        w.controller.onThumbnailLoaded(list[2], solid(Qt::white));
        QVERIFY(w.controller.listThumbnail(list[2]).isNull());
        QVERIFY(list[2]->thumbnail.isNull());
        w.controller.onListThumbnailLoaded(reinterpret_cast<void*>(0x1234), solid(Qt::white));
        w.controller.onThumbnailLoaded(reinterpret_cast<void*>(0x1234), solid(Qt::white));
    }

    // Stepping the preview through the library keeps the newest record's thumbnail and the
    // shown one's only; results for records stepped past are not kept.
    void previewKeepsTwoThumbnails()
    {
        Window w;
        const QList<SrcMedia*> list = library(4, QStringLiteral("step"));
        w.controller.onMediaListRefreshed(list);
        w.controller.onThumbnailLoaded(list[0], solid(Qt::red));
        w.controller.onGalleryCloseClicked();
        w.controller.onThumbnailLoaded(list[1], solid(Qt::green));
        QVERIFY(fixtures::near(shownColor(w.preview), Qt::green, 0));
        w.controller.onGalleryCloseClicked();
        QVERIFY(list[1]->thumbnail.isNull());
        QVERIFY(!list[0]->thumbnail.isNull());
        w.controller.onThumbnailLoaded(list[3], solid(Qt::blue)); // not shown: dropped
        QVERIFY(list[3]->thumbnail.isNull());
    }

    // The list holds the thumbnails of the rows last shown only, never more than its bound,
    // and never drops a row that is on screen.
    void listThumbnailsAreBounded()
    {
        GalleryListModel model;
        model.setThumbnailCapacity(5);
        const QList<SrcMedia*> list = library(20, QStringLiteral("lru"));
        model.setRecords(list);
        for (int i = 0; i < 20; ++i) {
            model.markShown(i, i + 2);
            model.setThumbnail(list[i], solid(Qt::red));
            QVERIFY(model.heldThumbnails() <= 5);
        }
        QCOMPARE(model.heldThumbnails(), 5);
        for (int i = 15; i < 20; ++i)
            QVERIFY(model.hasThumbnail(list[i]));
        // Shown again, rows 15 and 16 outlive the newer arrivals.
        model.markShown(15, 16);
        model.setThumbnail(list[0], solid(Qt::green));
        model.setThumbnail(list[1], solid(Qt::green));
        model.setThumbnail(list[2], solid(Qt::green));
        QVERIFY(model.hasThumbnail(list[15]) && model.hasThumbnail(list[16]));
        QVERIFY(!model.hasThumbnail(list[17]) && !model.hasThumbnail(list[18]));
        QCOMPARE(model.rowOf(list[7]), 7);
        SrcMedia* shot = record(QStringLiteral("lru-shot.jpg"), QDateTime::currentDateTime());
        model.prepend(shot);
        QCOMPARE(model.rowOf(shot), 0);
        QCOMPARE(model.rowOf(list[7]), 8);
        QCOMPARE(model.record(8), list[7]);
        model.setThumbnail(record(QStringLiteral("stranger.jpg"), QDateTime()), solid(Qt::red));
        QCOMPARE(model.heldThumbnails(), 5);
    }

    // A row of the list looks exactly like an item widget of the old list showing the same
    // record on the gallery page's panel: placeholder or thumbnail, video mark, hover picture.
    void rowPaintsLikeAnItemWidget_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("photo, placeholder") << false << false << false;
        QTest::newRow("video, thumbnail") << true << true << false;
        QTest::newRow("hovered") << false << true << true;
    }
    void rowPaintsLikeAnItemWidget()
    {
        QFETCH(bool, video);
        QFETCH(bool, thumbnail);
        QFETCH(bool, hovered);
        SrcMedia* media = record(video ? QStringLiteral("row.mp4") : QStringLiteral("row.jpg"),
                                 QDateTime(QDate(2024, 2, 3), QTime(9, 5)));
        const QImage picture = fixtures::pattern(210, 119, 3).convertToFormat(QImage::Format_RGB888);
        const QString panel = QStringLiteral("background-color:  rgba(0, 0, 0, 216)");

        // The item widget as the list made them.
        QWidget page;
        page.setStyleSheet(panel);
        page.resize(300, 170);
        QWidget list(&page);
        list.resize(300, 170);
        list.setStyleSheet(Ui_GalleryWidget::styleSheet());
        auto* item = new GalleryWidget(&list, Ui_GalleryWidget::Styling::FromParent);
        item->resize(250, 150);
        item->setMedia(media);
        if (thumbnail)
            item->ui.lblThumbnail->setPixmap(QPixmap::fromImage(picture, Qt::NoFormatConversion));
        item->ui.btnGalleryOpen->hide();
        item->ui.btnGalleryClose->hide();
        page.show();
        if (hovered) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(item->ui.btnGallery, &enter);
        }
        const QImage expected = item->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The row.
        QWidget page2;
        page2.setStyleSheet(panel);
        page2.resize(250, 400);
        QWidget list2(&page2);
        list2.resize(250, 400);
        list2.setStyleSheet(Ui_GalleryWidget::styleSheet());
        GalleryListModel model;
        model.setRecords({media});
        auto* view = new GalleryListView(&list2);
        // Exactly one item high, so the row is the item's 250 x 150; the gap after the last
        // row would scroll by a few pixels.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(250, 150);
        view->setGalleryModel(&model);
        if (thumbnail)
            model.setThumbnail(media, picture);
        page2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page2));
        // The real pointer too: the X server's own crossing and motion events would undo a
        // hover that only a sent event made.
        const QPoint inside = view->thumbnailButtonRect(0).center();
        QCursor::setPos(hovered ? view->viewport()->mapToGlobal(inside) : page2.mapToGlobal(QPoint(-50, -50)));
        if (hovered) {
            QMouseEvent move(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &move);
        }
        // What reached the screen, not a fresh rendering of the viewport.
        QCOMPARE(view->itemRect(0).size(), QSize(250, 150));
        const QRect rowRect(view->viewport()->mapTo(&page2, view->itemRect(0).topLeft()), QSize(250, 150));
        auto onScreen = [&] {
            if (QGuiApplication::platformName() != QLatin1String("xcb"))
                return page2.grab(rowRect).toImage().convertToFormat(QImage::Format_RGB32);
            return page2.screen()->grabWindow(page2.winId(), rowRect.x(), rowRect.y(), rowRect.width(),
                                              rowRect.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // A row is drawn through a picture of its own and laid over the list, where the item
        // widget blended straight onto it: the semi-transparent panel may round one step apart.
        auto worstDifference = [&] {
            const QImage row = onScreen();
            if (row.size() != expected.size())
                return 256;
            int worst = 0;
            for (int y = 0; y < row.height(); ++y)
                for (int x = 0; x < row.width(); ++x) {
                    const QRgb a = row.pixel(x, y), b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            return worst;
        };
        // The window's frames and the pointer's events may still be on their way.
        QTRY_VERIFY_WITH_TIMEOUT(worstDifference() <= 2, sanitized::eventMs());
    }

    // Rows sit where the vertical box layout of the item widgets put them: spread over the
    // height with few items, packed at their minimum with many.
    void rowsSitWhereTheItemWidgetsDid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::newRow("one") << 1 << 582;
        QTest::newRow("two") << 2 << 582;
        QTest::newRow("three, tall page") << 3 << 894;
        QTest::newRow("four, shared height") << 4 << 640;
        QTest::newRow("twelve, scrolled") << 12 << 582;
    }
    void rowsSitWhereTheItemWidgetsDid()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        const QList<SrcMedia*> list = library(count, QStringLiteral("place"));
        QWidget old;
        auto* layout = new QVBoxLayout(&old);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> items;
        for (int i = 0; i < count; ++i) {
            auto* item = new QWidget(&old);
            item->setMinimumSize(250, 150);
            item->setMaximumSize(300, 165);
            layout->addWidget(item);
            items << item;
        }
        old.resize(298, qMax(height, layout->minimumSize().height()));
        layout->activate();

        QWidget page;
        GalleryListModel model;
        model.setRecords(list);
        auto* view = new GalleryListView(&page);
        view->setGalleryModel(&model);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(298, height);
        page.show();
        QTRY_VERIFY(view->viewport()->height() == height);
        QTest::qWait(0);
        for (int i = 0; i < count; ++i) {
            const QRect want = items[i]->geometry();
            // The view scrolls instead of growing: compare the first screen only.
            if (want.bottom() >= height)
                break;
            const QRect got = view->itemRect(i);
            // A shared height that does not divide evenly is handed out a pixel here and there.
            QVERIFY2(qAbs(got.y() - want.y()) <= i + 1 && qAbs(got.height() - want.height()) <= 1
                         && got.x() == want.x() && got.width() == want.width(),
                     qPrintable(QStringLiteral("row %1: %2,%3 %4x%5, items had %6,%7 %8x%9").arg(i)
                                    .arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())
                                    .arg(want.x()).arg(want.y()).arg(want.width()).arg(want.height())));
        }
    }

    void rowThumbnailOpensTheFile()
    {
        QWidget page;
        GalleryListModel model;
        const QList<SrcMedia*> list = library(3, QStringLiteral("open"));
        model.setRecords(list);
        auto* view = new GalleryListView(&page);
        view->resize(250, 600);
        view->setGalleryModel(&model);
        page.show();
        QCOMPARE(view->thumbnailSize(), QSize(210, 119) * view->devicePixelRatioF());
        const QRect button = view->thumbnailButtonRect(1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(list[1]->path)});
        // Outside the thumbnail, with another button, or pressed on one row and released on
        // another: nothing opens.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.topLeft() + QPoint(-20, 0));
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, button.center());
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, button.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, view->thumbnailButtonRect(2).center());
        QCOMPARE(m_catcher.urls.size(), 1);
    }

    // A thumbnail's pixels live as long as any copy of it: copies and an item's pixmap share
    // them, a write detaches only the writer, and they stay readable after the loader's own
    // image and every other copy are gone (freed once, by the last one).
    void thumbnailPixelsOutliveTheirCopies()
    {
        const QString path = m_dir.filePath(QStringLiteral("shared.jpg"));
        QVERIFY(fixtures::writeJpg(path, 1280, 720, QColor(20, 160, 40)));
        QImage made = SrcThumbnailLoader::makeThumbnail(path, false);
        QCOMPARE(made.size(), QSize(370, 220));
        const QImage reference = made.copy();
        QImage copy = made;
        QCOMPARE(copy.constBits(), made.constBits());
        const QPixmap shown = QPixmap::fromImage(copy, Qt::NoFormatConversion);
        QCOMPARE(shown.toImage().constBits(), made.constBits());

        QImage written = made;
        written.setPixel(0, 0, qRgb(1, 2, 3));
        QVERIFY(written.constBits() != made.constBits());
        QCOMPARE(made, reference);

        made = QImage();
        copy = QImage();
        written = QImage();
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_RGB888), reference);
    }

    // List items take their look from one sheet on the list's widget; drawn on the gallery
    // page's dark panel they must look exactly like an item whose children carry their own
    // sheets, also with the video mark, a thumbnail, the hover picture and when disabled.
    void listStyledItemLooksLikeSelfStyled_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("photo, placeholder") << false << false << false << true;
        QTest::newRow("video, thumbnail") << true << true << false << true;
        QTest::newRow("hovered") << true << true << true << true;
        QTest::newRow("disabled") << false << true << false << false;
    }
    void listStyledItemLooksLikeSelfStyled()
    {
        QFETCH(bool, video);
        QFETCH(bool, thumbnail);
        QFETCH(bool, hovered);
        QFETCH(bool, enabled);
        SrcMedia* media = record(video ? QStringLiteral("a.mp4") : QStringLiteral("a.jpg"),
                                 QDateTime(QDate(2024, 2, 3), QTime(9, 5)));
        media->isVideo = video;
        if (thumbnail)
            media->thumbnail = fixtures::pattern(370, 220, 7).convertToFormat(QImage::Format_RGB888);

        auto grabItem = [&](Ui_GalleryWidget::Styling styling) {
            QWidget page;
            page.setStyleSheet(QStringLiteral("background-color:  rgba(0, 0, 0, 216)"));
            page.resize(300, 170);
            QWidget list(&page);
            list.resize(300, 170);
            if (styling == Ui_GalleryWidget::Styling::FromParent)
                list.setStyleSheet(Ui_GalleryWidget::styleSheet());
            auto* item = new GalleryWidget(&list, styling);
            item->resize(250, 150);
            item->setMedia(media);
            item->setEnabled(enabled);
            page.show();
            if (hovered) {
                QEvent enter(QEvent::Enter);
                QCoreApplication::sendEvent(item->ui.btnGallery, &enter);
            }
            return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage own = grabItem(Ui_GalleryWidget::Styling::OwnSheet);
        const QImage shared = grabItem(Ui_GalleryWidget::Styling::FromParent);
        QCOMPARE(shared.size(), own.size());
        QVERIFY(shared == own);
        // Something is drawn: the time band is lighter than the panel.
        QVERIFY(qGray(own.pixel(150, 130)) > qGray(own.pixel(5, 5)) + 20);
    }

    // The item's thumbnail label scales its picture at every paint instead of keeping a copy;
    // the pixels must be those a plain label shows for the same picture in 32-bit.
    void thumbnailPaintsLikeAPlainLabel_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("styleSheet");
        QTest::newRow("enabled") << true << QString();
        QTest::newRow("disabled") << false << QString();
        // The gallery page's panel style reaches every item's labels.
        QTest::newRow("on the dark panel") << true
                                           << QStringLiteral("background-color:  rgba(0, 0, 0, 216)");
    }
    void thumbnailPaintsLikeAPlainLabel()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, styleSheet);
        const QImage picture = fixtures::pattern(370, 220, 5);
        GalleryWidget item;
        item.setStyleSheet(styleSheet);
        QLabel* shown = item.ui.lblThumbnail;
        shown->setPixmap(QPixmap::fromImage(picture.convertToFormat(QImage::Format_RGB888),
                                            Qt::NoFormatConversion));
        QWidget panel;
        panel.setStyleSheet(styleSheet);
        QLabel plain(&panel);
        plain.resize(shown->size());
        plain.setMargin(shown->margin());
        plain.setScaledContents(true);
        plain.setPixmap(QPixmap::fromImage(picture));
        item.setEnabled(enabled);
        plain.setEnabled(enabled);

        const QImage ours = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage theirs = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ours.size(), theirs.size());
        QVERIFY(ours == theirs);
        // Not a blank paint on both sides: the picture is there.
        QVERIFY(ours.pixel(ours.width() / 2, ours.height() / 2) != ours.pixel(0, 0));
    }

    // The whole path on real files: library scan, loader, list rows, a snapshot, a second
    // folder, and opening a file from its row.
    void realLibraryEndToEnd()
    {
        QTemporaryDir firstDir, secondDir, cacheDir;
        QVERIFY(firstDir.isValid() && secondDir.isValid() && cacheDir.isValid());
        QVERIFY(fixtures::writeJpg(firstDir.filePath("old photo.jpg"), 800, 600, Qt::red));
        QTest::qWait(20);
        QVERIFY(fixtures::writeVideo(firstDir.filePath("clip.mp4"), 320, 240, {Qt::black, Qt::green, Qt::black}));
        QTest::qWait(20);
        QVERIFY(fixtures::writeJpg(firstDir.filePath("new photo.JPG"), 640, 480, Qt::blue));
        QVERIFY(fixtures::writeBytes(firstDir.filePath("broken.jpg"), "not a picture"));
        QVERIFY(fixtures::writeJpg(secondDir.filePath("elsewhere.jpg"), 300, 200, Qt::yellow));

        SrcThumbnailLoader::startup();
        SrcThumbnailLoader::setDiskCacheRoot(cacheDir.path());
        Window w;
        w.window.resize(300, 900);
        w.page.resize(300, 900);
        w.window.show();
        QVERIFY(SrcThumbnailLoader::connectThumbnailLoaded(&w.controller, SLOT(onThumbnailLoaded(void*, QImage))) == ThumbnailRequest::Accepted);
        SrcMediaManager* manager = SrcMediaManager::instance();
        connect(manager, &SrcMediaManager::sigMediaListRefreshed, &w.controller,
                &GalleryController::onMediaListRefreshed);
        manager->startScan(firstDir.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.controller.mediaList().size(), 4, sanitized::eventMs(20000));
        w.controller.openGalleryPage();
        const QList<SrcMedia*> rows = w.controller.listRecords();
        QCOMPARE(rows.size(), 4);

        auto colorOf = [&](const QString& name) -> QColor {
            if (name == QLatin1String("old photo.jpg"))
                return Qt::red;
            if (name == QLatin1String("clip.mp4"))
                return Qt::green;
            if (name == QLatin1String("new photo.JPG"))
                return Qt::blue;
            return QColor();
        };
        auto listColor = [&](SrcMedia* m) {
            const QImage t = w.controller.listThumbnail(m);
            return t.isNull() ? QRgb(0) : t.pixel(t.width() / 2, t.height() / 2);
        };
        for (SrcMedia* m : rows) {
            const QColor expected = colorOf(QFileInfo(m->path).fileName());
            if (expected.isValid())
                QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(listColor(m), expected), sanitized::eventMs(20000));
        }
        // The unreadable photo keeps its placeholder and is not asked for again.
        for (SrcMedia* m : rows)
            if (QFileInfo(m->path).fileName() == QLatin1String("broken.jpg"))
                QTRY_VERIFY_WITH_TIMEOUT(w.controller.listModel()->failed(m), sanitized::eventMs());

        // A snapshot appears on top with its own thumbnail.
        const QString shotPath = firstDir.filePath("snapshot.jpg");
        QVERIFY(fixtures::writeJpg(shotPath, 1920, 1080, Qt::magenta));
        manager->addMedia(shotPath);
        QCOMPARE(w.controller.listRecords().size(), 5);
        SrcMedia* shot = w.controller.listRecords().first();
        QCOMPARE(shot->path, shotPath);
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(listColor(shot), Qt::magenta), sanitized::eventMs(20000));
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(shownColor(w.preview), Qt::magenta), sanitized::eventMs(20000));

        GalleryListView* view = w.controller.listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->thumbnailButtonRect(0).center());
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(shotPath)});

        // Another folder: the list is made again and only shows the new folder's media.
        manager->startScan(secondDir.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.controller.listRecords().size(), 1, sanitized::eventMs(20000));
        SrcMedia* only = w.controller.listRecords().first();
        QCOMPARE(QFileInfo(only->path).fileName(), QStringLiteral("elsewhere.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(listColor(only), Qt::yellow), sanitized::eventMs(20000));
        disconnect(manager, nullptr, &w.controller, nullptr);
        SrcThumbnailLoader::requestStop();
        QVERIFY(SrcThumbnailLoader::instance()->wait(sanitized::eventMs()));
    }
};

QTEST_MAIN(TestView)
#include "tst_view.moc"
