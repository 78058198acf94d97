#include "gallery/ThumbnailDiskCache.h"

#include <QStandardPaths>

// No shared thumbnail folder on this platform: the same layout under the application's own
// cache folder.
QString ThumbnailDiskCache::defaultRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/thumbnails");
}
