#include "gallery/ThumbnailDiskCache.h"

#include <QStandardPaths>

// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails when unset), shared with file managers.
QString ThumbnailDiskCache::defaultRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/thumbnails");
}
