// Makes the thumbnails of media records one at a time on its own thread (a worker object moved
// to the QThread it owns, whose event loop runs its slots), through the thumbnail cache on disk.
// Process-wide, created by startup() on the main thread and never deleted; the queues, the
// current item and the disk cache are guarded by one mutex, and records are never touched on
// the loader thread: only their pointer travels back.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThread>

#include "gallery/ThumbnailError.h"
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

class SrcMedia;
class ThumbnailDiskCache;

class SrcThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // The preview's thumbnails are made at this size (the list's at the size it paints them):
    // its label scales the picture to its own size, and a full-size picture per record would
    // not fit in memory for a large library.
    static constexpr int kThumbnailWidth = 370;
    static constexpr int kThumbnailHeight = 220;

    // All on the main thread.
    static void startup();
    // NoLoader when no loader exists, else Accepted. `slot` as made by SLOT(...).
    static ThumbnailRequest connectThumbnailLoaded(QObject* receiver, const char* slot);
    // The preview's thumbnail (kThumbnailWidth x kThumbnailHeight), announced by
    // thumbnailLoaded. NoLoader when no loader exists or it was stopped; AlreadyMade when the
    // record already has a thumbnail (nothing queued); else Accepted.
    static ThumbnailRequest requestThumbnail(SrcMedia* media);
    // The list's thumbnails of `records`, in this order, at `size`, announced by
    // listThumbnailLoaded (a null image when none can be made). Replaces the previous list
    // requests not yet started: only what is on screen now waits. Ahead of the background,
    // behind the preview. NoLoader when no loader exists or it was stopped, else Accepted.
    static ThumbnailRequest requestListThumbnails(const QList<SrcMedia*>& records, const QSize& size);
    // Makes sure the disk cache holds the list thumbnails of `records` at `size`; nothing is
    // announced. Worked off only when nothing else waits. NoLoader as above, else Accepted.
    static ThumbnailRequest requestBackground(const QList<SrcMedia*>& records, const QSize& size);
    // Where thumbnails are cached on disk from now on; empty: no disk cache. The platform's
    // folder (ThumbnailDiskCache::defaultRoot()) until this is called.
    static void setDiskCacheRoot(const QString& root);
    // Requests waiting in the background, for the gallery's figures and tests.
    static int backgroundPending();
    // Forgets the record: its queued request is removed and a result still being made or on
    // its way is never announced. NoLoader when no loader exists or it was stopped, else Accepted.
    static ThumbnailRequest cancelThumbnail(SrcMedia* media);
    // Ends the loader's event loop for good; does not wait for the thread.
    static void requestStop();
    // After requestStop(): waits up to ms for the loader's thread to end. True once it has.
    bool wait(unsigned long ms = ULONG_MAX) { return m_thread.wait(ms); }
    // The loader, or null before startup().
    static SrcThumbnailLoader* instance();

    // Makes one thumbnail the way the loader does, on the calling thread: a photo decoded
    // straight at thumbnail size, or the second frame of a video scaled to it; an opaque picture
    // comes back as RGB888. A null image when none can be made.
    static QImage makeThumbnail(const QString& path, bool isVideo);
    // The way the loader makes a thumbnail of `size` through `cache`: a matching cached entry,
    // else the picture decoded to fit the cache's standard size, stored, and scaled to `size`.
    // A file changed while it was decoded is decoded again. With `wanted` false only the cache
    // is filled and a null image comes back.
    static QImage makeCachedThumbnail(const ThumbnailDiskCache& cache, const QString& path,
                                      bool isVideo, const QSize& size, bool wanted = true);

signals:
    void thumbnailLoaded(void* media, QImage thumbnail);
    void listThumbnailLoaded(void* media, QImage thumbnail);
    void queueToHandleOneThumbnailLoad();

public slots:
    void handleOneThumbnailLoad();

private:
    enum class Lane { Preview, List, Background };
    struct Request {
        void* media;
        bool isVideo;
        QString path;
        QSize size;
        Lane lane;
    };
    struct Delivery {
        void* media;
        Lane lane;
    };

    SrcThumbnailLoader();
    ~SrcThumbnailLoader() override;

    int enqueue(SrcMedia* media);
    void replaceList(const QList<SrcMedia*>& records, const QSize& size);
    void addBackground(const QList<SrcMedia*>& records, const QSize& size);
    int cancel(SrcMedia* media);
    void deliver(quint64 ticket, QImage thumbnail);
    static QImage loadPhoto(const QString& path);
    static QImage loadVideoFrame(const QString& path);
    // The picture at no more than `side` x `side`, its proportions kept (the cache's form).
    static QImage loadFitting(const QString& path, bool isVideo, int side);

    // The thread this object lives in; itself an object of the main thread.
    QThread m_thread;
    // A standard mutex rather than QMutex: the same non-recursive lock, and thread checkers
    // see it.
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    // Loader thread only.
    static constexpr int kLoadsPerHeapRelease = 8;
    int m_loadsSinceRelease = 0;
    // One queue per lane, each first in, first out; a load takes from the first non-empty one.
    QList<Request*> m_queue;
    QList<Request*> m_listQueue;
    QList<Request*> m_backgroundQueue;
    // The records waiting in m_backgroundQueue, so ten thousand requests queue in linear time.
    QSet<void*> m_backgroundMembers;
    void* m_current = nullptr;
    Lane m_currentLane = Lane::Preview;
    std::shared_ptr<const ThumbnailDiskCache> m_cache;
    // Set when the record being made is cancelled: its result is then dropped.
    bool m_currentCancelled = false;
    // Results posted to the main thread and not yet announced, by ticket. A record released in
    // the meantime is removed here, so its address can never be matched by a later record
    // that happens to be allocated at the same place.
    QHash<quint64, Delivery> m_inFlight;
    quint64 m_nextTicket = 1;
    // Main-thread object the results are posted to before they are announced.
    QObject* m_relay = nullptr;
};
