// Gallery figures on a folder prepared by run.sh. One measurement per process run, so every
// peak-memory figure starts from a fresh process:
//   bench_gallery scan <folder> <runs>          median ms: library scan vs bare listing
//   bench_gallery thumbs <folder> <runs>        median ms: all thumbnails through the loader
//   bench_gallery photos <folder> <count>       ms per photo: decode at size vs whole + scale
//   bench_gallery videos <folder> <count>       ms per video thumbnail
//   bench_gallery memory <folder> <count> scaled|full
//                                               peak MB with <count> video records loaded
#include "gallery/FFMDecVideo.h"
#include "gallery/SrcMedia.h"
#include "gallery/SrcMediaManager.h"
#include "gallery/SrcThumbnailLoader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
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
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_gallery scan|thumbs|photos|videos|memory <folder> <n> [scaled|full]\n");
        return 2;
    }
    const QString mode = args[1];
    const QString folder = args[2];
    const int n = args[3].toInt();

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
                if (decoder.open(m->path.toLocal8Bit()) == 0)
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
