#include "gallery/SrcThumbnailLoader.h"

#include "gallery/FFMDecVideo.h"
#include "gallery/SrcMedia.h"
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
    moveToThread(this);
    connect(this, &SrcThumbnailLoader::queueToHandleOneThumbnailLoad, this,
            &SrcThumbnailLoader::handleOneThumbnailLoad, Qt::QueuedConnection);
}

SrcThumbnailLoader::~SrcThumbnailLoader()
{
    qDeleteAll(m_queue);
}

void SrcThumbnailLoader::startup()
{
    if (g_loader)
        return;
    g_loader = new SrcThumbnailLoader();
    // Created here, on the main thread, so results are announced on the main thread.
    g_loader->m_relay = new QObject();
    g_loader->start(QThread::InheritPriority);
}

SrcThumbnailLoader* SrcThumbnailLoader::instance() { return g_loader; }

int SrcThumbnailLoader::connectThumbnailLoaded(QObject* receiver, const char* slot)
{
    if (!g_loader)
        return -1;
    connect(g_loader, SIGNAL(thumbnailLoaded(void*, QImage)), receiver, slot);
    return 0;
}

int SrcThumbnailLoader::requestThumbnail(SrcMedia* media)
{
    if (!g_loader || g_loader->m_stop.load())
        return -1;
    if (!media)
        return -1;
    if (!media->thumbnail.isNull())
        return 1;
    return g_loader->enqueue(media);
}

int SrcThumbnailLoader::cancelThumbnail(SrcMedia* media)
{
    if (!g_loader)
        return -1;
    // Results already on their way are forgotten even after a stop: the record is going away.
    const int ret = g_loader->cancel(media);
    return g_loader->m_stop.load() ? -1 : ret;
}

void SrcThumbnailLoader::requestStop()
{
    if (!g_loader)
        return;
    bool expected = false;
    if (g_loader->m_stop.compare_exchange_strong(expected, true))
        g_loader->exit(0);
}

int SrcThumbnailLoader::enqueue(SrcMedia* media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_current == media && !m_currentCancelled)
        return 0;
    for (const Request* r : qAsConst(m_queue)) {
        if (r->media == media)
            return 0;
    }
    m_queue.append(new Request{media, media->isVideo, media->path});
    if (m_queue.size() == 1)
        emit queueToHandleOneThumbnailLoad();
    return 0;
}

int SrcThumbnailLoader::cancel(SrcMedia* media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue.at(i)->media == media)
            delete m_queue.takeAt(i);
    }
    if (m_current == media)
        m_currentCancelled = true;
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (it.value() == media)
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.load() || m_queue.isEmpty() || m_current)
            return;
        std::unique_ptr<Request> request(m_queue.takeFirst());
        m_current = request->media;
        m_currentCancelled = false;
        isVideo = request->isVideo;
        path = request->path;
    }

    const QImage image = makeThumbnail(path, isVideo);

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A photo that cannot be read is not announced: its placeholder stays. A video always
        // is, so the gallery learns that it failed.
        if ((isVideo || !image.isNull()) && !m_currentCancelled) {
            const quint64 ticket = m_nextTicket++;
            m_inFlight.insert(ticket, m_current);
            // Posted while the lock is held, so a cancel on the main thread either comes
            // before (nothing posted) or finds the ticket and withdraws it.
            QMetaObject::invokeMethod(
                m_relay, [this, ticket, image]() { deliver(ticket, image); },
                Qt::QueuedConnection);
        }
        m_current = nullptr;
        m_currentCancelled = false;
        drained = m_queue.isEmpty();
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
    void* media = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_inFlight.find(ticket);
        if (it == m_inFlight.end())
            return;
        media = it.value();
        m_inFlight.erase(it);
    }
    emit thumbnailLoaded(media, thumbnail);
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
    if (decoder.open(localPath) < 0) {
        qDebug() << "decode video failed" << path;
        return QImage();
    }
    // Scaled while the frame is decoded: a full-size RGB32 copy of a 1080p picture would be
    // 8 MB for a 300 KB thumbnail.
    QImage image = decoder.scaledThumbnailFrame(QSize(kThumbnailWidth, kThumbnailHeight));
    decoder.close();
    return image;
}
