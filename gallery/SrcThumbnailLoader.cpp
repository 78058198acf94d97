#include "gallery/SrcThumbnailLoader.h"

#include "gallery/FFMDecVideo.h"
#include "gallery/SrcMedia.h"
#include "gallery/ThumbnailDiskCache.h"
#include "gallery/ThumbnailMemory.h"

#include <QImageReader>
#include <QMetaObject>
#include <QtDebug>
#include <memory>

namespace {
SrcThumbnailLoader* g_loader = nullptr;

// Formats that cannot decode at a reduced size are decoded whole; beyond this many pixels a
// picture that small would need far more memory than the gallery is worth.
constexpr qint64 kMaxFullDecodePixels = 64LL * 1000 * 1000;
// Even a scaled JPEG decode costs 1/64 of the declared size; a header declaring more than a
// gigapixel is damaged or hostile, not a photo.
constexpr qint64 kMaxDeclaredPixels = 1024LL * 1024 * 1024;
} // namespace

SrcThumbnailLoader::SrcThumbnailLoader()
{
    m_thread.setObjectName(QStringLiteral("thumbnail loader"));
    moveToThread(&m_thread);
    connect(this, &SrcThumbnailLoader::queueToHandleOneThumbnailLoad, this,
            &SrcThumbnailLoader::handleOneThumbnailLoad, Qt::QueuedConnection);
}

SrcThumbnailLoader::~SrcThumbnailLoader()
{
    qDeleteAll(m_queue);
    qDeleteAll(m_listQueue);
    qDeleteAll(m_backgroundQueue);
}

void SrcThumbnailLoader::startup()
{
    if (g_loader)
        return;
    g_loader = new SrcThumbnailLoader();
    g_loader->m_cache = std::make_shared<const ThumbnailDiskCache>(ThumbnailDiskCache::defaultRoot());
    // Created here, on the main thread, so results are announced on the main thread.
    g_loader->m_relay = new QObject();
    g_loader->m_thread.start(QThread::InheritPriority);
}

SrcThumbnailLoader* SrcThumbnailLoader::instance() { return g_loader; }

ThumbnailRequest SrcThumbnailLoader::connectThumbnailLoaded(QObject* receiver, const char* slot)
{
    if (!g_loader)
        return ThumbnailRequest::NoLoader;
    connect(g_loader, SIGNAL(thumbnailLoaded(void*, QImage)), receiver, slot);
    return ThumbnailRequest::Accepted;
}

ThumbnailRequest SrcThumbnailLoader::requestThumbnail(SrcMedia* media)
{
    if (!g_loader || g_loader->m_stop.load())
        return ThumbnailRequest::NoLoader;
    if (!media)
        return ThumbnailRequest::NoLoader;
    if (!media->thumbnail.isNull())
        return ThumbnailRequest::AlreadyMade;
    g_loader->enqueue(media);
    return ThumbnailRequest::Accepted;
}

ThumbnailRequest SrcThumbnailLoader::requestListThumbnails(const QList<SrcMedia*>& records, const QSize& size)
{
    if (!g_loader || g_loader->m_stop.load() || size.isEmpty())
        return ThumbnailRequest::NoLoader;
    g_loader->replaceList(records, size);
    return ThumbnailRequest::Accepted;
}

ThumbnailRequest SrcThumbnailLoader::requestBackground(const QList<SrcMedia*>& records, const QSize& size)
{
    if (!g_loader || g_loader->m_stop.load() || size.isEmpty())
        return ThumbnailRequest::NoLoader;
    g_loader->addBackground(records, size);
    return ThumbnailRequest::Accepted;
}

void SrcThumbnailLoader::setDiskCacheRoot(const QString& root)
{
    if (!g_loader)
        return;
    auto cache = std::make_shared<const ThumbnailDiskCache>(root);
    std::lock_guard<std::mutex> lock(g_loader->m_mutex);
    g_loader->m_cache = cache;
}

int SrcThumbnailLoader::backgroundPending()
{
    if (!g_loader)
        return 0;
    std::lock_guard<std::mutex> lock(g_loader->m_mutex);
    return g_loader->m_backgroundQueue.size();
}

ThumbnailRequest SrcThumbnailLoader::cancelThumbnail(SrcMedia* media)
{
    if (!g_loader)
        return ThumbnailRequest::NoLoader;
    // Results already on their way are forgotten even after a stop: the record is going away.
    g_loader->cancel(media);
    return g_loader->m_stop.load() ? ThumbnailRequest::NoLoader : ThumbnailRequest::Accepted;
}

void SrcThumbnailLoader::requestStop()
{
    if (!g_loader)
        return;
    bool expected = false;
    if (g_loader->m_stop.compare_exchange_strong(expected, true))
        g_loader->m_thread.exit(0);
}

int SrcThumbnailLoader::enqueue(SrcMedia* media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_current == media && m_currentLane == Lane::Preview && !m_currentCancelled)
        return 0;
    for (const Request* r : qAsConst(m_queue)) {
        if (r->media == media)
            return 0;
    }
    const bool wasIdle = m_queue.isEmpty() && m_listQueue.isEmpty() && m_backgroundQueue.isEmpty();
    m_queue.append(new Request{media, media->isVideo, media->path,
                               QSize(kThumbnailWidth, kThumbnailHeight), Lane::Preview});
    if (wasIdle)
        emit queueToHandleOneThumbnailLoad();
    return 0;
}

void SrcThumbnailLoader::replaceList(const QList<SrcMedia*>& records, const QSize& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasIdle = m_queue.isEmpty() && m_listQueue.isEmpty() && m_backgroundQueue.isEmpty();
    qDeleteAll(m_listQueue);
    m_listQueue.clear();
    for (SrcMedia* media : records) {
        if (!media || (m_current == media && m_currentLane == Lane::List && !m_currentCancelled))
            continue;
        m_listQueue.append(new Request{media, media->isVideo, media->path, size, Lane::List});
    }
    if (wasIdle && !m_listQueue.isEmpty())
        emit queueToHandleOneThumbnailLoad();
}

void SrcThumbnailLoader::addBackground(const QList<SrcMedia*>& records, const QSize& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasIdle = m_queue.isEmpty() && m_listQueue.isEmpty() && m_backgroundQueue.isEmpty();
    for (SrcMedia* media : records) {
        if (!media || m_backgroundMembers.contains(media))
            continue;
        m_backgroundMembers.insert(media);
        m_backgroundQueue.append(new Request{media, media->isVideo, media->path, size, Lane::Background});
    }
    if (wasIdle && !m_backgroundQueue.isEmpty())
        emit queueToHandleOneThumbnailLoad();
}

int SrcThumbnailLoader::cancel(SrcMedia* media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (QList<Request*>* queue : {&m_queue, &m_listQueue, &m_backgroundQueue}) {
        for (int i = queue->size() - 1; i >= 0; --i) {
            if (queue->at(i)->media == media)
                delete queue->takeAt(i);
        }
    }
    m_backgroundMembers.remove(media);
    if (m_current == media)
        m_currentCancelled = true;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (it.value().media == media)
            it = m_inFlight.erase(it);
        else
            ++it;
    }
    return 0;
}

void SrcThumbnailLoader::handleOneThumbnailLoad()
{
    bool isVideo = false;
    bool drained = false;
    QString path;
    QSize size;
    Lane lane = Lane::Preview;
    std::shared_ptr<const ThumbnailDiskCache> cache;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.load() || m_current)
            return;
        QList<Request*>* queue = !m_queue.isEmpty()       ? &m_queue
                                 : !m_listQueue.isEmpty() ? &m_listQueue
                                                          : &m_backgroundQueue;
        if (queue->isEmpty())
            return;
        std::unique_ptr<Request> request(queue->takeFirst());
        if (request->lane == Lane::Background)
            m_backgroundMembers.remove(request->media);
        m_current = request->media;
        m_currentLane = request->lane;
        m_currentCancelled = false;
        isVideo = request->isVideo;
        path = request->path;
        size = request->size;
        lane = request->lane;
        cache = m_cache;
    }

    const ThumbnailDiskCache noCache{QString()};
    const QImage image = makeCachedThumbnail(cache ? *cache : noCache, path, isVideo, size,
                                             lane != Lane::Background);

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A preview photo that cannot be read is not announced: its placeholder stays. A
        // preview video always is, so the gallery learns that it failed; so is every list
        // request, so the list stops asking. The background fills the disk cache only.
        const bool announce = lane == Lane::List || (lane == Lane::Preview && (isVideo || !image.isNull()));
        if (announce && !m_currentCancelled) {
            const quint64 ticket = m_nextTicket++;
            m_inFlight.insert(ticket, Delivery{m_current, lane});
            // Posted while the lock is held, so a cancel on the main thread either comes
            // before (nothing posted) or finds the ticket and withdraws it.
            QMetaObject::invokeMethod(
                m_relay, [this, ticket, image]() { deliver(ticket, image); },
                Qt::QueuedConnection);
        }
        m_current = nullptr;
        m_currentCancelled = false;
        drained = m_queue.isEmpty() && m_listQueue.isEmpty() && m_backgroundQueue.isEmpty();
    }
    // The decoder's freed buffers need not stay resident between loads nor after the last one.
    // Given back every few loads (faulting them in again after every load made a long library
    // load about half as slow again) and whenever the queue is empty.
    if (drained || ++m_loadsSinceRelease >= kLoadsPerHeapRelease) {
        thumbnailmemory::releaseFreeHeap();
        m_loadsSinceRelease = 0;
    }
    emit queueToHandleOneThumbnailLoad();
}

void SrcThumbnailLoader::deliver(quint64 ticket, QImage thumbnail)
{
    Delivery delivery{nullptr, Lane::Preview};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_inFlight.find(ticket);
        if (it == m_inFlight.end())
            return;
        delivery = it.value();
        m_inFlight.erase(it);
    }
    if (delivery.lane == Lane::List)
        emit listThumbnailLoaded(delivery.media, thumbnail);
    else
        emit thumbnailLoaded(delivery.media, thumbnail);
}

namespace {
// Nearest-pixel scaling, as QImage::scaled(FastTransformation) does, but without QPainter:
// QImage::scaled paints 32-bit images through QPainter, which reads the GUI application's
// state, and this thread may still be making a thumbnail while the application object is
// being destroyed at exit.
QImage scaledNearest(const QImage& source, int width, int height)
{
    const QImage src = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                       : QImage::Format_RGB32);
    QImage out(width, height, src.format());
    if (out.isNull() || src.isNull())
        return QImage();
    for (int y = 0; y < height; ++y) {
        const int sy = int(qint64(y) * src.height() / height);
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = in[qint64(x) * src.width() / width];
    }
    return out;
}
} // namespace

QImage SrcThumbnailLoader::makeThumbnail(const QString& path, bool isVideo)
{
    // Both loaders have freed their decoders (and every full-size buffer) when they return.
    QImage image = isVideo ? loadVideoFrame(path) : loadPhoto(path);
    if (image.isNull())
        return image;
    if (image.width() != kThumbnailWidth || image.height() != kThumbnailHeight) {
        image = scaledNearest(image, kThumbnailWidth, kThumbnailHeight);
    }
    // The thumbnail lives as long as its record, the decode buffers only during one load. The
    // picture above was allocated while those buffers were still held, so it sits past them in
    // the heap, and the holes they leave are then too small for the next load's buffers: kept
    // as made, a thousand video thumbnails left hundreds of megabytes of unused heap. The kept
    // copy, made now that the buffers are freed, gets pages of its own: even copied into the
    // heap after the buffers were freed, a thousand of them still left about 30 MB of the
    // decoder's holes resident around them.
    // An opaque 32-bit picture is kept as RGB888: three bytes a pixel instead of four, the
    // same pixels on screen (the labels scale it in 32-bit as before).
    if (image.format() == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB888);
    return thumbnailmemory::ownPages(image);
}

QImage SrcThumbnailLoader::loadPhoto(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    const qint64 declaredPixels = declared.isValid() ? qint64(declared.width()) * declared.height() : 0;
    if (declaredPixels > kMaxDeclaredPixels)
        return QImage();
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && declaredPixels > kMaxFullDecodePixels)
        return QImage();
    // JPEG decodes straight at (about) this size: a photo declaring a huge size never needs
    // its full-size buffer.
    reader.setScaledSize(QSize(kThumbnailWidth, kThumbnailHeight));
    return reader.read();
}

QImage SrcThumbnailLoader::loadVideoFrame(const QString& path)
{
    const QByteArray localPath = path.toLocal8Bit();
    FFMDecVideo decoder;
    if (const ThumbnailError error = decoder.open(localPath); error != ThumbnailError::None) {
        qDebug() << "decode video failed" << path << thumbnails::toString(error);
        return QImage();
    }
    // Scaled while the frame is decoded: a full-size RGB32 copy of a 1080p picture would be
    // 8 MB for a 300 KB thumbnail.
    QImage image = decoder.scaledThumbnailFrame(QSize(kThumbnailWidth, kThumbnailHeight));
    decoder.close();
    return image;
}

namespace {
// The kept form of a thumbnail of `size`: scaled smoothly (at exactly the size it is painted,
// so no later scaling softens it), opaque pictures in RGB888, in pages of their own.
QImage displayForm(const QImage& picture, const QSize& size)
{
    QImage image = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32);
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return QImage();
    if (image.format() == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB888);
    return thumbnailmemory::ownPages(image);
}

bool sameFile(const ThumbnailDiskCache::Source& a, const ThumbnailDiskCache::Source& b)
{
    return a.valid == b.valid && a.mtimeSec == b.mtimeSec && a.bytes == b.bytes;
}
} // namespace

QImage SrcThumbnailLoader::loadFitting(const QString& path, bool isVideo, int side)
{
    const QSize bounds(side, side);
    if (isVideo) {
        FFMDecVideo decoder;
        if (const ThumbnailError error = decoder.open(path.toLocal8Bit()); error != ThumbnailError::None) {
            qDebug() << "decode video failed" << path << thumbnails::toString(error);
            return QImage();
        }
        const QSize video = decoder.videoSize();
        const QSize fit = video.width() > side || video.height() > side
            ? video.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
            : video;
        QImage image = decoder.scaledThumbnailFrame(fit);
        decoder.close();
        return image;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize declared = reader.size();
    if (!declared.isValid())
        return QImage();
    const qint64 declaredPixels = qint64(declared.width()) * declared.height();
    if (declaredPixels > kMaxDeclaredPixels)
        return QImage();
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && declaredPixels > kMaxFullDecodePixels)
        return QImage();
    if (declared.width() > side || declared.height() > side)
        reader.setScaledSize(declared.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Formats that ignore the scaled size come back whole; the cache keeps its bounds.
    if (!image.isNull() && (image.width() > side || image.height() > side))
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage SrcThumbnailLoader::makeCachedThumbnail(const ThumbnailDiskCache& cache, const QString& path,
                                               bool isVideo, const QSize& size, bool wanted)
{
    if (size.isEmpty())
        return QImage();
    const int side = ThumbnailDiskCache::sideFor(qMax(size.width(), size.height()));
    // Twice at most: a file replaced while it was decoded is decoded once more; replaced again,
    // it gets no thumbnail this time rather than one that may be half of each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ThumbnailDiskCache::Source before = ThumbnailDiskCache::describe(path);
        if (!before.valid)
            return QImage();
        if (!wanted) {
            if (cache.has(before, side))
                return QImage();
        } else {
            QImage cached;
            const ThumbnailDiskCache::Lookup found = cache.find(before, side, &cached);
            if (found == ThumbnailDiskCache::Lookup::Hit)
                return displayForm(cached, size);
            if (found == ThumbnailDiskCache::Lookup::KnownFailure)
                return QImage();
        }
        const QImage fitting = loadFitting(path, isVideo, side);
        if (!sameFile(before, ThumbnailDiskCache::describe(path)))
            continue;
        if (fitting.isNull()) {
            cache.storeFailure(before);
            return QImage();
        }
        cache.store(before, side, fitting);
        return wanted ? displayForm(fitting, size) : QImage();
    }
    return QImage();
}
