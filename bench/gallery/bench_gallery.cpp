// Gallery figures on a folder prepared by run.sh. One measurement per process run, so every
// peak-memory figure starts from a fresh process:
//   bench_gallery scan <folder> <runs>          median ms: library scan vs bare listing
//   bench_gallery thumbs <folder> <runs>        median ms: all thumbnails through the loader
//   bench_gallery photos <folder> <count>       ms per photo: decode at size vs whole + scale
//   bench_gallery videos <folder> <count>       ms per video thumbnail
//   bench_gallery memory <folder> <count> scaled|full
//                                               peak MB with <count> video records loaded
//   bench_gallery page <folder> <count> [full]  the main window on the folder as its export
//                                               folder: memory before the gallery opens, ms to
//                                               the first screen of thumbnails, worst event-loop
//                                               lateness; with full, the peak once every
//                                               thumbnail was made and the list scrolled through
#include "gallery/FFMDecVideo.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryListModel.h"
#include "gallery/GalleryListView.h"
#include "gallery/GalleryWidget.h"
#include "mainwindow/MainWindow.h"
#include "settings/AppSetting.h"
#include "settings/CommonQTAppSetting.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <malloc.h>
#include <vector>

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The resident size now, from /proc (Linux).
double residentMb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0.0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1048576.0) : 0.0;
}

// Collects announced thumbnails into the records, as the gallery does.
class Receiver : public QObject {
    Q_OBJECT
public:
    int expected = 0;
    int arrived = 0;
public slots:
    void onThumbnailLoaded(void* media, QImage thumbnail)
    {
        static_cast<SrcMedia*>(media)->thumbnail = thumbnail;
        if (++arrived == expected)
            QCoreApplication::quit();
    }
};

// Every record through the loader; returns the ms from the first request to the last result.
double loadAll(const QList<SrcMedia*>& records, Receiver& receiver)
{
    receiver.expected = records.size();
    receiver.arrived = 0;
    QElapsedTimer timer;
    timer.start();
    for (SrcMedia* m : records)
        SrcThumbnailLoader::requestThumbnail(m);
    if (receiver.arrived < receiver.expected)
        QCoreApplication::exec();
    return timer.nsecsElapsed() / 1e6;
}

QList<SrcMedia*> firstOfKind(const QString& folder, bool videos, int count)
{
    QList<SrcMedia*> all = SrcMediaManager::scanFolder(folder);
    QList<SrcMedia*> out;
    for (SrcMedia* m : all) {
        if (m->isVideo == videos && out.size() < count)
            out << m;
        else
            delete m;
    }
    return out;
}
// Runs the event loop until `done` holds or `timeoutMs` passed; false on time-out.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Measures how late the main thread's event loop runs: a 5 ms timer notes the longest gap
// between two of its ticks beyond those 5 ms. Anything that blocks the main thread (a long
// slot, a paint, a synchronous decode) shows up as lateness.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0)
                m_worstNs = std::max(m_worstNs, now - m_last - qint64(kIntervalMs) * 1000000);
            m_last = now;
        });
    }
    void start()
    {
        m_worstNs = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start(kIntervalMs);
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return m_worstNs / 1e6; }

private:
    static constexpr int kIntervalMs = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worstNs = 0;
};

// Every row on screen holds its thumbnail (or is known to have none).
bool screenReady(GalleryController* gallery)
{
    GalleryListView* view = gallery->listView();
    if (!view || gallery->listRecords().isEmpty())
        return view != nullptr;
    for (int row = view->firstVisibleRow(); row <= view->lastVisibleRow(); ++row) {
        SrcMedia* m = gallery->listModel()->record(row);
        if (!gallery->listModel()->hasThumbnail(m) && !gallery->listModel()->failed(m))
            return false;
    }
    return true;
}

// The gallery as the user meets it: the window maximised on the export folder, idle with the
// library scanned (memory before the page opens), the gallery page opened from the menu (time
// to the first screen of thumbnails), the background filling the disk cache meanwhile (the
// event loop's worst lateness throughout), and with `full`, the background left to finish and
// the list scrolled through to its end a page at a time (peak of the page).
int galleryPage(const QString& folder, int count, bool full)
{
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    AppSetting::setInstance(new CommonQTAppSetting("Zevrin"));
    // Analytics to a closed loopback port: the bench never reaches the service.
    AppSetting::setString("analyticsEndpoint", "http://127.0.0.1:9");
    AppSetting::setString("exportDir", folder.toLocal8Bit().constData());

    std::unique_ptr<MainWindow> w(new MainWindow());
    w->showMaximized();
    StallMeter stalls;
    // The side panel with the gallery button shows while a picture is live. Without a dongle,
    // the detection tick would hide it again every 2 s: the bench stops that timer and shows
    // the panel itself (the live picture's own memory is the live window's figure).
    spinFor(1700);
    for (QTimer* timer : w->findChildren<QTimer*>()) {
        if (timer->interval() == 2000)
            timer->stop();
    }
    w->ui.introtextWidget->hide();
    w->ui.widget_menu->setCurrentIndex(2);
    w->ui.widget_menu->show();
    GalleryController* gallery = w->gallery();
    if (!spinUntil([&] { return gallery->mediaList().size() >= count; }, 120000)) {
        std::fprintf(stderr, "library not scanned: %d records\n", int(gallery->mediaList().size()));
        return 1;
    }
    // Idle with the library known and the preview's thumbnail made.
    spinUntil([&] { return count == 0 || !gallery->mediaList().first()->thumbnail.isNull(); }, 20000);
    spinFor(1500);
    const double before = residentMb();
    const double beforePeak = peakMb();
    std::fprintf(stderr, "before opening: peak %.0f MB, resident %.0f MB\n", beforePeak, before);

    stalls.start();
    QElapsedTimer timer;
    timer.start();
    w->ui.btngalleryopen->click();
    if (!spinUntil([&] { return screenReady(gallery); }, 120000)) {
        std::fprintf(stderr, "first screen of thumbnails missing\n");
        return 1;
    }
    const double firstMs = timer.nsecsElapsed() / 1e6;
    // The background at work behind the page: the user scrolls a page now and then.
    QScrollBar* bar = gallery->listView()->verticalScrollBar();
    const int backgroundMs = full ? 600000 : 8000;
    QElapsedTimer background;
    background.start();
    while (background.elapsed() < backgroundMs && SrcThumbnailLoader::backgroundPending() > 0) {
        spinFor(200);
        if (full)
            continue;
        bar->setValue(bar->value() + bar->pageStep());
        spinUntil([&] { return screenReady(gallery); }, 20000);
    }
    const bool drained = SrcThumbnailLoader::backgroundPending() == 0;
    const double loadMs = timer.nsecsElapsed() / 1e6;
    double scrolled = 0;
    if (full) {
        bar->setValue(0);
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            spinUntil([&] { return screenReady(gallery); }, 20000);
        }
        spinFor(300);
        scrolled = peakMb();
    }
    stalls.stop();
    const double page = peakMb();
    const struct mallinfo2 heap = mallinfo2();
    std::fprintf(stderr, "page: peak %.0f MB, resident %.0f MB\n", page, residentMb());
    std::printf("page count=%d before_mb=%.1f before_peak_mb=%.1f first_ms=%.0f stall_ms=%.1f "
                "load_ms=%.0f drained=%d page_mb=%.0f scrolled_mb=%.0f held=%d heap_used_mb=%.0f\n",
                count, before, beforePeak, firstMs, stalls.worstMs(), loadMs, drained ? 1 : 0, page,
                scrolled, gallery->listModel()->heldThumbnails(), heap.uordblks / 1048576.0);
    w->close();
    w.reset();
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // The gallery page needs widgets; the other figures run without them, as before.
    const bool widgets = argc > 1 && QByteArray(argv[1]) == "page";
    std::unique_ptr<QGuiApplication> application(widgets ? new QApplication(argc, argv)
                                                          : new QGuiApplication(argc, argv));
    QGuiApplication& app = *application;
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_gallery scan|thumbs|photos|videos|memory|page <folder> <n> [scaled|full]\n");
        return 2;
    }
    const QString mode = args[1];
    const QString folder = args[2];
    const int n = args[3].toInt();

    if (mode == QLatin1String("page"))
        return galleryPage(folder, n, args.value(4) == QLatin1String("full"));

    if (mode == QLatin1String("scan")) {
        std::vector<double> library, listing;
        int files = 0;
        for (int run = 0; run < n; ++run) {
            QElapsedTimer t;
            t.start();
            QFileInfoList bare;
            QDirIterator it(folder, {"*.MP4", "*.JPG"}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
            while (it.hasNext())
                bare << QFileInfo(it.next());
            listing.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            QList<SrcMedia*> records = SrcMediaManager::scanFolder(folder);
            library.push_back(t.nsecsElapsed() / 1e6);
            files = records.size();
            qDeleteAll(records);
        }
        std::printf("scan files=%d library_ms=%.1f listing_ms=%.1f\n", files, median(library), median(listing));
        return 0;
    }

    SrcThumbnailLoader::startup();
    // These figures are of making thumbnails: no disk cache in between.
    SrcThumbnailLoader::setDiskCacheRoot(QString());
    Receiver receiver;
    SrcThumbnailLoader::connectThumbnailLoaded(&receiver, SLOT(onThumbnailLoaded(void*, QImage)));

    if (mode == QLatin1String("thumbs")) {
        std::vector<double> times;
        int files = 0, made = 0;
        for (int run = 0; run < n; ++run) {
            QList<SrcMedia*> records = SrcMediaManager::scanFolder(folder);
            files = records.size();
            times.push_back(loadAll(records, receiver));
            made = int(std::count_if(records.begin(), records.end(),
                                     [](const SrcMedia* m) { return !m->thumbnail.isNull(); }));
            qDeleteAll(records);
        }
        std::printf("thumbs files=%d made=%d ms=%.0f\n", files, made, median(times));
    } else if (mode == QLatin1String("photos")) {
        QList<SrcMedia*> photos = firstOfKind(folder, false, n);
        QElapsedTimer t;
        t.start();
        for (SrcMedia* m : photos)
            SrcThumbnailLoader::makeThumbnail(m->path, false);
        const double atSize = t.nsecsElapsed() / 1e6 / photos.size();
        t.restart();
        for (SrcMedia* m : photos)
            QImage(m->path).scaled(370, 220, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const double whole = t.nsecsElapsed() / 1e6 / photos.size();
        std::printf("photos count=%d at_size_ms=%.2f whole_ms=%.2f\n", int(photos.size()), atSize, whole);
        qDeleteAll(photos);
    } else if (mode == QLatin1String("videos")) {
        QList<SrcMedia*> videos = firstOfKind(folder, true, n);
        QElapsedTimer t;
        t.start();
        for (SrcMedia* m : videos)
            SrcThumbnailLoader::makeThumbnail(m->path, true);
        std::printf("videos count=%d ms=%.2f\n", int(videos.size()), t.nsecsElapsed() / 1e6 / videos.size());
        qDeleteAll(videos);
    } else if (mode == QLatin1String("memory")) {
        const bool full = args.value(4) == QLatin1String("full");
        QList<SrcMedia*> videos = firstOfKind(folder, true, n);
        const double before = peakMb();
        if (full) {
            // The thumbnail kept at the video's own size, as decoded.
            for (SrcMedia* m : videos) {
                FFMDecVideo decoder;
                if (decoder.open(m->path.toLocal8Bit()) == ThumbnailError::None)
                    m->thumbnail = decoder.thumbnailFrame();
            }
        } else {
            loadAll(videos, receiver);
        }
        qint64 bytes = 0;
        for (const SrcMedia* m : videos)
            bytes += m->thumbnail.sizeInBytes();
        std::printf("memory count=%d mode=%s before_mb=%.0f peak_mb=%.0f thumbnails_mb=%.0f\n",
                    int(videos.size()), full ? "full" : "scaled", before, peakMb(), bytes / 1048576.0);
        qDeleteAll(videos);
    }
    SrcThumbnailLoader::requestStop();
    SrcThumbnailLoader::instance()->wait();
    return 0;
}

#include "bench_gallery.moc"
