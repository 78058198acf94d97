#include "mainwindow/SnapshotSaver.h"

#include "capture/FFmpegUtil.h"
#include "capture/MediaSizes.h"
#include "mainwindow/SaveNames.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

bool writeSnapshot(const Picture* picture, const QString& path)
{
    // The picture's own size, not the capture mode's: the two differ when a device delivers
    // another size.
    const int width = picture && picture->data ? picture->width : 0;
    const int height = picture && picture->data ? picture->height : 0;
    if (width <= 0 || height <= 0 || width * height > media::kFullWidth * media::kFullHeight) {
        qDebug() << "snapshot: no picture of a usable size" << width << "x" << height;
        return false;
    }
    ff::SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) {
        qDebug() << "snapshot: no scaler for" << width << "x" << height;
        return false;
    }
    // The pictures are video range with the BT.709 matrix; the JPEG gets full-range RGB.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    // BGRA bytes are Format_ARGB32 on a little-endian machine; its rows are width * 4 long.
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        qDebug() << "snapshot: no memory for" << width << "x" << height;
        return false;
    }
    uint8_t* dstData[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstLines[4] = {int(image.bytesPerLine()), 0, 0, 0};
    uint8_t* srcData[4] = {};
    int srcLines[4] = {};
    av_image_fill_arrays(srcData, srcLines, picture->data, AV_PIX_FMT_YUV420P, width, height, 1);
    sws_scale(scaler.get(), srcData, srcLines, 0, height, dstData, dstLines);
    if (image.save(path, nullptr, -1))
        return true;
    qDebug() << "snapshot: cannot save" << path;
    // The name was free when chosen: whatever a failed write left there is a cut JPEG that
    // the next scan of the folder would list.
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    return false;
}

SnapshotSaver::SnapshotSaver(QObject* parent)
    : QObject(parent)
{
    m_worker.setMaxThreadCount(1);
}

SnapshotSaver::~SnapshotSaver()
{
    // Results still queued for this object are dropped with it; the files are complete.
    m_worker.waitForDone();
}

void SnapshotSaver::save(PictureRef picture, const QString& folder, const QDateTime& takenAt)
{
    ++m_pending;
    m_worker.start([this, picture = std::move(picture), folder, takenAt] {
        const QString path = nextSavePath(folder, QStringLiteral(".jpg"), takenAt);
        const bool saved = writeSnapshot(picture.get(), path);
        QMetaObject::invokeMethod(this, [this, saved, path] {
            --m_pending;
            emit finished(saved, path);
        }, Qt::QueuedConnection);
    });
}
