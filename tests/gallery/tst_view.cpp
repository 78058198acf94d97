// The gallery widgets: the 300 ms click rule, what an item shows and opens, and how the
// preview and the gallery page list follow the library, its snapshots, new scans and the
// thumbnails as they arrive, down to real files through the real library and loader.
#include "SanitizedBuild.h"
#include "MediaFixtures.h"

#include "gallery/ClickAwareWidget.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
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
    static QList<SrcMedia*> shownRecords(const QList<GalleryWidget*>& items)
    {
        QList<SrcMedia*> out;
        for (const GalleryWidget* w : items)
            out << w->media();
        return out;
    }
    // The items in the order the page's layout shows them, top first.
    static QList<GalleryWidget*> layoutOrder(QVBoxLayout* layout)
    {
        QList<GalleryWidget*> out;
        for (int i = 0; i < layout->count(); ++i)
            if (auto* w = qobject_cast<GalleryWidget*>(layout->itemAt(i)->widget()))
                out << w;
        return out;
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
    // item on top for a snapshot, nothing for an unchanged library, a fresh list for a new one.
    void listFollowsTheLibrary()
    {
        Window w;
        const QList<SrcMedia*> first = library(3, QStringLiteral("lib"));
        w.controller.onMediaListRefreshed(first);
        QVERIFY(w.controller.listItems().isEmpty());
        w.preview->show();
        w.controller.openGalleryPage();
        QVERIFY(!w.preview->isVisible());
        QCOMPARE(shownRecords(layoutOrder(w.layout)), first);
        const QList<GalleryWidget*> built = w.controller.listItems();
        QCOMPARE(layoutOrder(w.layout), built);
        for (GalleryWidget* item : built) {
            QVERIFY(!item->ui.btnGalleryOpen->isVisible());
            QVERIFY(!item->ui.btnGalleryClose->isVisible());
            QCOMPARE(item->minimumSize(), QSize(250, 150));
        }
        // Placed top to bottom as soon as they are built, before a paint could draw them all
        // at the top left.
        for (int i = 1; i < built.size(); ++i)
            QVERIFY(built[i]->y() >= built[i - 1]->y() + 150);
        w.controller.openGalleryPage();
        QCOMPARE(w.controller.listItems(), built);

        // The same library announced again (a folder choice that found nothing).
        w.controller.onMediaListRefreshed(first);
        QCOMPARE(w.controller.listItems(), built);

        // A snapshot: one new item on top, the others untouched.
        SrcMedia* shot = record(QStringLiteral("shot.jpg"), QDateTime::currentDateTime());
        w.controller.onMediaListRefreshed(QList<SrcMedia*>{shot} + first);
        QCOMPARE(layoutOrder(w.layout).mid(1), built);
        QCOMPARE(layoutOrder(w.layout).first()->media(), shot);
        QCOMPARE(w.controller.lastListItem()->media(), shot);
        QCOMPARE(w.preview->media(), shot);

        // A new library: every old item is gone, the list shows exactly the new records.
        QList<QPointer<GalleryWidget>> old;
        for (GalleryWidget* item : layoutOrder(w.layout))
            old << item;
        const QList<SrcMedia*> second = library(2, QStringLiteral("other"));
        w.controller.onMediaListRefreshed(second);
        for (const auto& item : old)
            QVERIFY(item.isNull());
        QCOMPARE(shownRecords(layoutOrder(w.layout)), second);
        QCOMPARE(w.preview->media(), second[0]);
    }

    void thumbnailsReachEveryItem()
    {
        Window w;
        const QList<SrcMedia*> list = library(4, QStringLiteral("thumb"));
        w.controller.onMediaListRefreshed(list);
        w.controller.openGalleryPage();
        const QList<GalleryWidget*> items = w.controller.listItems();
        const QRgb placeholder = shownColor(items[3]);

        // Items made before their thumbnails arrived show them when they do, not only the
        // last one made.
        const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 3; i >= 0; --i)
            w.controller.onThumbnailLoaded(list[i], solid(colors[i]));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(fixtures::near(shownColor(items[i]), colors[i], 0));
            QCOMPARE(list[i]->thumbnail.pixel(0, 0), solid(colors[i]).pixel(0, 0));
            // The item shows the record's own pixels: no second copy per thumbnail.
            QCOMPARE(items[i]->ui.lblThumbnail->pixmap(Qt::ReturnByValue).toImage().constBits(),
                     list[i]->thumbnail.constBits());
        }
        QVERIFY(fixtures::near(shownColor(w.preview), Qt::red, 0));

        // A video that could not be decoded keeps its placeholder.
        SrcMedia* broken = record(QStringLiteral("broken.mp4"), QDateTime::currentDateTime());
        w.controller.onMediaListRefreshed(QList<SrcMedia*>{broken} + list);
        GalleryWidget* brokenItem = w.controller.lastListItem();
        w.controller.onThumbnailLoaded(broken, QImage());
        QCOMPARE(shownColor(brokenItem), placeholder);

        // After a new library, results for the released records are dropped.
        const QList<SrcMedia*> next = library(1, QStringLiteral("next"));
        w.controller.onMediaListRefreshed(next);
        w.controller.onThumbnailLoaded(list[2], solid(Qt::white));
        QVERIFY(fixtures::near(list[2]->thumbnail.pixel(0, 0), Qt::blue, 0));
        w.controller.onThumbnailLoaded(reinterpret_cast<void*>(0x1234), solid(Qt::white));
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

    // The whole path on real files: library scan, loader, list items, a snapshot, a second
    // folder, and opening a file from its item.
    void realLibraryEndToEnd()
    {
        QTemporaryDir firstDir, secondDir;
        QVERIFY(firstDir.isValid() && secondDir.isValid());
        QVERIFY(fixtures::writeJpg(firstDir.filePath("old photo.jpg"), 800, 600, Qt::red));
        QTest::qWait(20);
        QVERIFY(fixtures::writeVideo(firstDir.filePath("clip.mp4"), 320, 240, {Qt::black, Qt::green, Qt::black}));
        QTest::qWait(20);
        QVERIFY(fixtures::writeJpg(firstDir.filePath("new photo.JPG"), 640, 480, Qt::blue));
        QVERIFY(fixtures::writeBytes(firstDir.filePath("broken.jpg"), "not a picture"));
        QVERIFY(fixtures::writeJpg(secondDir.filePath("elsewhere.jpg"), 300, 200, Qt::yellow));

        SrcThumbnailLoader::startup();
        Window w;
        QVERIFY(SrcThumbnailLoader::connectThumbnailLoaded(&w.controller, SLOT(onThumbnailLoaded(void*, QImage))) == 0);
        SrcMediaManager* manager = SrcMediaManager::instance();
        connect(manager, &SrcMediaManager::sigMediaListRefreshed, &w.controller,
                &GalleryController::onMediaListRefreshed);
        manager->startScan(firstDir.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.controller.mediaList().size(), 4, sanitized::eventMs(20000));
        w.controller.openGalleryPage();
        const QList<GalleryWidget*> items = w.controller.listItems();
        QCOMPARE(items.size(), 4);

        auto colorOf = [&](const QString& name) -> QColor {
            if (name == QLatin1String("old photo.jpg"))
                return Qt::red;
            if (name == QLatin1String("clip.mp4"))
                return Qt::green;
            if (name == QLatin1String("new photo.JPG"))
                return Qt::blue;
            return QColor();
        };
        for (GalleryWidget* item : items) {
            const QColor expected = colorOf(QFileInfo(item->media()->path).fileName());
            if (expected.isValid())
                QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(shownColor(item), expected), sanitized::eventMs(20000));
        }

        // A snapshot appears on top with its own thumbnail.
        const QString shotPath = firstDir.filePath("snapshot.jpg");
        QVERIFY(fixtures::writeJpg(shotPath, 1920, 1080, Qt::magenta));
        manager->addMedia(shotPath);
        QCOMPARE(w.controller.listItems().size(), 5);
        GalleryWidget* shotItem = w.controller.listItems().first();
        QCOMPARE(shotItem->media()->path, shotPath);
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(shownColor(shotItem), Qt::magenta), sanitized::eventMs(20000));

        QTest::mouseClick(shotItem->ui.btnGallery, Qt::LeftButton);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(shotPath)});

        // Another folder: the list is made again and only shows the new folder's media.
        manager->startScan(secondDir.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.controller.listItems().size(), 1, sanitized::eventMs(20000));
        GalleryWidget* only = w.controller.listItems().first();
        QCOMPARE(QFileInfo(only->media()->path).fileName(), QStringLiteral("elsewhere.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::near(shownColor(only), Qt::yellow), sanitized::eventMs(20000));
        disconnect(manager, nullptr, &w.controller, nullptr);
        SrcThumbnailLoader::requestStop();
        QVERIFY(SrcThumbnailLoader::instance()->wait(10000));
    }
};

QTEST_MAIN(TestView)
#include "tst_view.moc"
