/*
 * Stores thumbnails on disk as PNG files, each named after a hash of its source file's URI and
 * tagged with text chunks that say which state of the source it was made from. A caller takes a
 * snapshot with describe() and passes it to the lookups and stores, so an entry written for an
 * older state of the file stops matching by itself. Lookups run through matches(), which compares
 * the chunks that write() put in. Sources that could not be decoded leave a tiny marker picture in
 * a separate folder, checked after the real entry. Lookups and stores both turn away a disabled
 * cache, an invalid source and files inside the cache folder itself.
 */
#include "gallery/ThumbnailDiskCache.h"

#include <QBuffer>
#include <QPair>
#include <array>
#include <QCryptographicHash>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

namespace {
// write() stores these keys and matches() looks them up; renaming one would make existing entries
// miss.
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

// The name depends on the exact bytes of the URI, so a change to the encoding in describe() would
// orphan the existing entries. The hash only names the file; matches() still compares the full
// URI.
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
    // mkpath() may create several levels but only the last one is narrowed here, so callers go
    // down from the root one folder at a time. A folder that already existed keeps its
    // permissions.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
} // namespace

// An empty root stays empty and means no disk cache. Any other is made absolute and cleaned, so
// that covers() can compare it as a prefix.
ThumbnailDiskCache::ThumbnailDiskCache(const QString& root)
    : m_root(root.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
{
}

ThumbnailDiskCache::Source ThumbnailDiskCache::describe(const QString& path)
{
    Source source;
    const QFileInfo info(path);
    source.path = info.absoluteFilePath();
    // Full encoding leaves only ASCII, so the Latin-1 conversions in write() and pngTexts() lose
    // nothing.
    source.uri = QUrl::fromLocalFile(source.path).toString(QUrl::FullyEncoded);
    source.valid = info.isFile() && info.isReadable();
    if (source.valid) {
        source.mtimeSec = info.lastModified().toSecsSinceEpoch();
        source.bytes = info.size();
    }
    return source;
}

// Rounds up to a standard side: 129 gives 256, and the preview's 370 gives 512. Anything above 512
// also gets 512, so such a picture is enlarged after it is loaded.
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

// No side in the path: one marker stands for all sizes, since a file that cannot be decoded fails
// at each of them.
QString ThumbnailDiskCache::failurePath(const QString& uri) const
{
    return m_root + QStringLiteral("/fail/zevrin/") + entryName(uri);
}

// Keeps the cache from making thumbnails of its own thumbnails.
bool ThumbnailDiskCache::covers(const Source& source) const
{
    if (!enabled())
        return false;
    // Both spellings: the cache folder may be reached through a link, or not exist yet.
    const QString canonicalRoot = QFileInfo(m_root).canonicalFilePath();
    const QString canonicalFile = QFileInfo(source.path).canonicalFilePath();
    auto inside = [](const QString& file, const QString& folder) {
        // canonicalFilePath() is empty for a path that does not exist, hence the empty checks. The
        // added slash keeps /a/cache2 from counting as inside /a/cache.
        return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
    };
    return inside(QDir::cleanPath(source.path), m_root) || inside(canonicalFile, canonicalRoot)
        || inside(canonicalFile, m_root);
}

namespace {
// The text chunks ahead of a PNG's pixels, by key: tEXt, and iTXt without compression (what
// the thumbnail writers of desktops use). Empty when the bytes are not a PNG. Read here
// rather than through QImageReader::text(), which splits keys at their first colon.
constexpr int kMaxCompressedText = 4096;

QHash<QString, QString> pngTexts(const QByteArray& png)
{
    QHash<QString, QString> texts;
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (!png.startsWith(QByteArray(kSignature, 8)))
        return texts;
    qint64 at = 8;
    while (at + 8 <= png.size()) {
        const auto* head = reinterpret_cast<const uchar*>(png.constData() + at);
        const quint32 length = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
        const QByteArray type = png.mid(int(at + 4), 4);
        // The 12 bytes are length, type and checksum. The sum is signed 64-bit, so a cut-off tail
        // stops the walk: with 100 bytes and a chunk at 90 it gives -2, which any length exceeds.
        // Past this check the casts to int below cannot overflow.
        if (qint64(length) > png.size() - at - 12 || type == "IDAT" || type == "IEND")
            break;
        const QByteArray data = png.mid(int(at + 8), int(length));
        const int nul = data.indexOf('\0');
        // The first of a key counts: ours come right after the header.
        if (nul > 0 && texts.contains(QString::fromLatin1(data.left(nul)))) {
        } else if (nul > 0 && type == "tEXt") {
            texts.insert(QString::fromLatin1(data.left(nul)), QString::fromLatin1(data.mid(nul + 1)));
        } else if (nul > 0 && type == "zTXt" && data.size() > nul + 2 && data.at(nul + 1) == 0
                   && data.size() <= kMaxCompressedText) {
            // Small ones only: a few kilobytes of zlib cannot inflate past a few megabytes.
            // qUncompress wants the expected length in front; it grows past a short guess.
            const QByteArray stream = data.mid(nul + 2);
            // The length goes in front as four big-endian bytes: a 100-byte stream gives a guess
            // of 400, written 00 00 01 90.
            QByteArray framed(4, '\0');
            const quint32 guess = quint32(qMin(stream.size() * 4, 1 << 16));
            for (int i = 0; i < 4; ++i)
                framed[i] = char((guess >> (24 - 8 * i)) & 0xff);
            texts.insert(QString::fromLatin1(data.left(nul)), QString::fromLatin1(qUncompress(framed + stream)));
        } else if (nul > 0 && type == "iTXt" && data.size() > nul + 2 && data.at(nul + 1) == 0) {
            // key, compression flag and method, language tag, translated key, text.
            const int language = data.indexOf('\0', nul + 3);
            // With a three-letter key the zero is at 3, flag and method at 4 and 5, and the
            // language starts at 6. If language and translated key are both empty, their zeros are
            // at 6 and 7 and the text starts at 8. A missing terminator drops the chunk.
            const int translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
            if (translated >= 0)
                texts.insert(QString::fromLatin1(data.left(nul)), QString::fromUtf8(data.mid(translated + 1)));
        }
        at += 12 + qint64(length);
    }
    return texts;
}
} // namespace

namespace {
// The CRC-32 that PNG uses, with a table built once on first use. The nine bytes "123456789" give
// 0xcbf43926.
quint32 crc32Of(const QByteArray& bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (const char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (24 - 8 * i)) & 0xff));
}

// `png` with plain tEXt chunks right after its header. Qt's writer compresses any text longer
// than 40 characters, and a file's URI usually is; plain text is what every reader of the
// shared folders understands.
QByteArray withTexts(const QByteArray& png, const QList<QPair<QByteArray, QByteArray>>& texts)
{
    // Signature, length and type, the 13 bytes of IHDR data and its checksum: 33 bytes. Text
    // placed here is met first by pngTexts(), so it wins over a text of the same key that the
    // image writer added.
    const int afterHeader = 8 + 8 + 13 + 4;
    if (png.size() < afterHeader || png.mid(12, 4) != "IHDR")
        return QByteArray();
    QByteArray out = png.left(afterHeader);
    for (const auto& text : texts) {
        const QByteArray body = QByteArray("tEXt") + text.first + '\0' + text.second;
        // The length leaves out the four type bytes while the checksum includes them: "Software",
        // a zero and "Zevrin" make a length of 15 and a body of 19.
        appendBigEndian(out, quint32(body.size() - 4));
        out += body;
        appendBigEndian(out, crc32Of(body));
    }
    return out + png.mid(afterHeader);
}
} // namespace

// Without `out` the texts alone decide and no pixels are decoded, which keeps has() cheap; `side`
// matters only when a picture is wanted.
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
    // The read is bounded too, in case the file grew after its size was checked.
    const QByteArray bytes = entry.read(kMaxEntryBytes);
    entry.close();
    const QHash<QString, QString> texts = pngTexts(bytes);
    if (texts.value(QLatin1String(kUriKey)) != source.uri)
        return false;
    if (texts.value(QLatin1String(kMTimeKey)) != QString::number(source.mtimeSec))
        return false;
    // The size is optional, so an entry without it is accepted on URI and time alone.
    const QString size = texts.value(QLatin1String(kSizeKey));
    if (!size.isEmpty() && size != QString::number(source.bytes))
        return false;
    if (!out)
        return true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The declared size is checked before decoding, so a small file declaring a huge picture never
    // gets its buffer.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > side || declared.height() > side)
        return false;
    QImage image = reader.read();
    if (image.isNull() || image.size() != declared)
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
    // Reached only without a usable entry, so a good thumbnail outranks a failure marker. Once the
    // source's time or size changes the marker no longer matches and the file is tried again.
    if (matches(failurePath(source.uri), source, side, nullptr))
        return Lookup::KnownFailure;
    return Lookup::Miss;
}

// A known failure counts as present, so the background does not decode a broken file over and
// over.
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
    // matches() would refuse a larger picture, so storing one would only cost a write each time.
    if (thumbnail.width() > side || thumbnail.height() > side)
        return false;
    if (!ensureFolder(m_root) || !ensureFolder(m_root + QLatin1Char('/') + folderFor(side))) {
        // exchange() returns the old value, so only the first failure is logged; storeFailure()
        // and write() share the flag.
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
    // The pixels mean nothing; the marker only has to be a valid PNG that can carry the texts.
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
    // Set while the data is still in the temporary file, before commit() gives it the entry's
    // name.
    file.setPermissions(kOwnerOnlyFile);
    QByteArray png;
    {
        // Encoded in memory first, because withTexts() has to insert its chunks before anything
        // reaches the file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            file.cancelWriting();
            if (!m_warned.exchange(true))
                qWarning("thumbnail cache: write %s failed: %s (%d)", qPrintable(target),
                         qPrintable(writer.errorString()), int(writer.error()));
            return false;
        }
    }
    png = withTexts(png, {{kUriKey, source.uri.toLatin1()},
                          {kMTimeKey, QByteArray::number(source.mtimeSec)},
                          {kSizeKey, QByteArray::number(source.bytes)},
                          {"Software", "Zevrin"}});
    if (png.isEmpty() || file.write(png) != png.size()) {
        // Saved first, because cancelWriting() replaces the file's error with its own.
        const QString error = file.errorString();
        const int code = int(file.error());
        file.cancelWriting();
        if (!m_warned.exchange(true))
            qWarning("thumbnail cache: write %s failed: %s (%d)", qPrintable(target), qPrintable(error), code);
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
