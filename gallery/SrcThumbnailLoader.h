// Makes the thumbnails of media records one at a time on its own thread (this QThread runs
// its own event loop and the object lives in it). Process-wide, created by startup() on the
// main thread and never deleted; the queue and the current item are guarded by one mutex, and
// records are never touched on the loader thread: only their pointer travels back.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>

class SrcMedia;

class SrcThumbnailLoader : public QThread {
    Q_OBJECT
public:
    // Thumbnails are made at this size: the gallery labels scale their picture to their own
    // size, and a full-size picture per record would not fit in memory for a large library.
    static constexpr int kThumbnailWidth = 370;
    static constexpr int kThumbnailHeight = 220;

    // All on the main thread.
    static void startup();
    // -1 when no loader exists, else 0. `slot` as made by SLOT(...).
    static int connectThumbnailLoaded(QObject* receiver, const char* slot);
    // -1 when no loader exists or it was stopped; 1 when the record already has a thumbnail
    // (nothing queued); 0 when queued (or already queued or being made).
    static int requestThumbnail(SrcMedia* media);
    // Forgets the record: its queued request is removed and a result still being made or on
    // its way is never announced. -1 when no loader exists or it was stopped, else 0.
    static int cancelThumbnail(SrcMedia* media);
    // Ends the loader's event loop for good; does not wait for the thread.
    static void requestStop();
    // The loader, or null before startup().
    static SrcThumbnailLoader* instance();

    // Makes one thumbnail the way the loader does, on the calling thread: a photo decoded
    // straight at thumbnail size, or the second frame of a video scaled to it; an opaque picture
    // comes back as RGB888. A null image when none can be made.
    static QImage makeThumbnail(const QString& path, bool isVideo);

signals:
    void thumbnailLoaded(void* media, QImage thumbnail);
    void queueToHandleOneThumbnailLoad();

public slots:
    void handleOneThumbnailLoad();

private:
    struct Request {
        void* media;
        bool isVideo;
        QString path;
    };

    SrcThumbnailLoader();
    ~SrcThumbnailLoader() override;

    int enqueue(SrcMedia* media);
    int cancel(SrcMedia* media);
    void deliver(quint64 ticket, QImage thumbnail);
    static QImage loadPhoto(const QString& path);
    static QImage loadVideoFrame(const QString& path);

    // A standard mutex rather than QMutex: the same non-recursive lock, and thread checkers
    // see it.
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    // Loader thread only.
    static constexpr int kLoadsPerHeapRelease = 8;
    int m_loadsSinceRelease = 0;
    QList<Request*> m_queue;
    void* m_current = nullptr;
    // Set when the record being made is cancelled: its result is then dropped.
    bool m_currentCancelled = false;
    // Results posted to the main thread and not yet announced, by ticket. A record released in
    // the meantime is removed here, so its address can never be matched by a later record
    // that happens to be allocated at the same place.
    QHash<quint64, void*> m_inFlight;
    quint64 m_nextTicket = 1;
    // Main-thread object the results are posted to before they are announced.
    QObject* m_relay = nullptr;
};
