#include "gallery/SrcMedia.h"

#include <QFileInfo>

SrcMedia::SrcMedia(const QString& filePath)
{
    const QFileInfo info(filePath);
    path = filePath;
    birthTime = mediaTime(info);
    // The complete suffix: "clip.part.mp4" is "part.mp4", so only plain ".mp4" files are videos.
    isVideo = info.completeSuffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0;
}

QDateTime SrcMedia::mediaTime(const QFileInfo& info)
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}
