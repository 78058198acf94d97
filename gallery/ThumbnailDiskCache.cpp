#include "gallery/ThumbnailDiskCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

namespace {
const char kUriKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";
const char kSizeKey[] = "Thumb::Size";
const QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString folderFor(int side)
{
    if (side <= 128)
        return QStringLiteral("normal");
    if (side <= 256)
        return QStringLiteral("large");
    return QStringLiteral("x-large");
}

QString entryName(const QString& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
}

// Folders the cache creates are the user's alone.
bool ensureFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
} // namespace

ThumbnailDiskCache::ThumbnailDiskCache(const QString& root)
    : m_root(root.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
{
}

ThumbnailDiskCache::Source ThumbnailDiskCache::describe(const QString& path)
{
    Source source;
    const QFileInfo info(path);
    source.path = info.absoluteFilePath();
    source.uri = QUrl::fromLocalFile(source.path).toString(QUrl::FullyEncoded);
    source.valid = info.isFile() && info.isReadable();
    if (source.valid) {
        source.mtimeSec = info.lastModified().toSecsSinceEpoch();
        source.bytes = info.size();
    }
    return source;
}

int ThumbnailDiskCache::sideFor(int longerSidePx)
{
    if (longerSidePx <= 128)
        return 128;
    if (longerSidePx <= 256)
        return 256;
    return 512;
}

QString ThumbnailDiskCache::entryPath(const QString& uri, int side) const
{
    return m_root + QLatin1Char('/') + folderFor(side) + QLatin1Char('/') + entryName(uri);
}

QString ThumbnailDiskCache::failurePath(const QString& uri) const
{
    return m_root + QStringLiteral("/fail/zevrin/") + entryName(uri);
}

bool ThumbnailDiskCache::covers(const Source& source) const
{
    if (!enabled())
        return false;
    // Both spellings: the cache folder may be reached through a link, or not exist yet.
    const QString canonicalRoot = QFileInfo(m_root).canonicalFilePath();
    const QString canonicalFile = QFileInfo(source.path).canonicalFilePath();
    auto inside = [](const QString& file, const QString& folder) {
        return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
    };
    return inside(QDir::cleanPath(source.path), m_root) || inside(canonicalFile, canonicalRoot)
        || inside(canonicalFile, m_root);
}

bool ThumbnailDiskCache::matches(const QString& file, const Source& source, int side, QImage* out) const
{
    const QFileInfo info(file);
    // Only plain files of a thumbnail's size: a pipe or a huge file planted there must not
    // block or flood the loader.
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxEntryBytes)
        return false;
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&entry, "png");
    if (reader.text(QLatin1String(kUriKey)) != source.uri)
        return false;
    if (reader.text(QLatin1String(kMTimeKey)) != QString::number(source.mtimeSec))
        return false;
    const QString bytes = reader.text(QLatin1String(kSizeKey));
    if (!bytes.isEmpty() && bytes != QString::number(source.bytes))
        return false;
    if (!out)
        return true;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > side || size.height() > side)
        return false;
    QImage image = reader.read();
    if (image.isNull() || image.size() != size)
        return false;
    *out = image;
    return true;
}

ThumbnailDiskCache::Lookup ThumbnailDiskCache::find(const Source& source, int side, QImage* out) const
{
    if (!enabled() || !source.valid || covers(source))
        return Lookup::Miss;
    QImage image;
    if (matches(entryPath(source.uri, side), source, side, &image)) {
        if (out)
            *out = image;
        return Lookup::Hit;
    }
    if (matches(failurePath(source.uri), source, side, nullptr))
        return Lookup::KnownFailure;
    return Lookup::Miss;
}

bool ThumbnailDiskCache::has(const Source& source, int side) const
{
    if (!enabled() || !source.valid || covers(source))
        return false;
    return matches(entryPath(source.uri, side), source, side, nullptr)
        || matches(failurePath(source.uri), source, side, nullptr);
}

bool ThumbnailDiskCache::store(const Source& source, int side, const QImage& thumbnail) const
{
    if (!enabled() || !source.valid || covers(source) || thumbnail.isNull())
        return false;
    if (thumbnail.width() > side || thumbnail.height() > side)
        return false;
    if (!ensureFolder(m_root) || !ensureFolder(m_root + QLatin1Char('/') + folderFor(side))) {
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: mkpath %s failed", qPrintable(m_root));
        return false;
    }
    return write(entryPath(source.uri, side), source, thumbnail);
}

bool ThumbnailDiskCache::storeFailure(const Source& source) const
{
    if (!enabled() || !source.valid || covers(source))
        return false;
    if (!ensureFolder(m_root) || !ensureFolder(m_root + QStringLiteral("/fail"))
        || !ensureFolder(m_root + QStringLiteral("/fail/zevrin"))) {
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: mkpath %s/fail/zevrin failed", qPrintable(m_root));
        return false;
    }
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return write(failurePath(source.uri), source, mark);
}

bool ThumbnailDiskCache::write(const QString& target, const Source& source, const QImage& image) const
{
    // Written beside the entry and renamed over it: a reader sees the old entry or the new
    // one, never part of one, and a full disk leaves the old one (or none) behind.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: open %s failed: %s (%d)", qPrintable(target),
                     qPrintable(file.errorString()), int(file.error()));
        return false;
    }
    file.setPermissions(kOwnerOnlyFile);
    QImageWriter writer(&file, "png");
    writer.setText(QLatin1String(kUriKey), source.uri);
    writer.setText(QLatin1String(kMTimeKey), QString::number(source.mtimeSec));
    writer.setText(QLatin1String(kSizeKey), QString::number(source.bytes));
    writer.setText(QStringLiteral("Software"), QStringLiteral("Zevrin"));
    if (!writer.write(image)) {
        file.cancelWriting();
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: write %s failed: %s (%d)", qPrintable(target),
                     qPrintable(writer.errorString()), int(writer.error()));
        return false;
    }
    if (!file.commit()) {
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: commit %s failed: %s (%d)", qPrintable(target),
                     qPrintable(file.errorString()), int(file.error()));
        return false;
    }
    return true;
}
