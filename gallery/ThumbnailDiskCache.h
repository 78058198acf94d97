// Thumbnails kept on disk between runs, in the layout desktop file managers share:
// <root>/{normal,large,x-large}/<md5 of the file's URI>.png, each carrying the file's URI,
// modification time and size, and files no thumbnail could be made of under
// <root>/fail/zevrin/. Any thread: the object is immutable after construction and every call
// is a file operation on its own arguments; an entry is replaced whole (written beside it and
// renamed), so readers never see half of one.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>

class ThumbnailDiskCache {
public:
    // The folder the shared thumbnails live in on this platform (chosen by the build).
    static QString defaultRoot();

    // An empty root disables the cache: nothing is read or written.
    explicit ThumbnailDiskCache(const QString& root);

    QString root() const { return m_root; }
    bool enabled() const { return !m_root.isEmpty(); }

    // What the file a thumbnail is wanted for looks like now; `valid` is false when it is not
    // a readable regular file.
    struct Source {
        QString path; // absolute
        QString uri;  // file:// URI, percent-encoded
        qint64 mtimeSec = 0;
        qint64 bytes = 0;
        bool valid = false;
    };
    static Source describe(const QString& path);

    // The side of the smallest standard size whose thumbnails are at least as large as
    // `longerSidePx`: 128 (normal), 256 (large) or 512 (x-large).
    static int sideFor(int longerSidePx);
    // Where the entry of `uri` at that side lives.
    QString entryPath(const QString& uri, int side) const;
    QString failurePath(const QString& uri) const;

    enum class Lookup { Hit, Miss, KnownFailure };
    // A valid thumbnail of `source` at `side` whose URI, time and size match; a damaged,
    // truncated, oversized or foreign entry is a miss. KnownFailure when no thumbnail could be
    // made of this very file (same time and size) before.
    Lookup find(const Source& source, int side, QImage* out) const;
    // True when a matching entry exists, without decoding its pixels.
    bool has(const Source& source, int side) const;
    // Writes the entry (0600, folders 0700); false when the cache is disabled, refuses the
    // file, or the disk will not take it (read-only, full), which is logged once per cache.
    bool store(const Source& source, int side, const QImage& thumbnail) const;
    bool storeFailure(const Source& source) const;
    // Files inside the cache's own folder never get an entry: showing the cache would fill it.
    bool covers(const Source& source) const;

    // The largest entry file read (a thumbnail of 512x512 is far below it).
    static constexpr qint64 kMaxEntryBytes = 8 * 1024 * 1024;

private:
    bool write(const QString& target, const Source& source, const QImage& image) const;
    bool matches(const QString& file, const Source& source, int side, QImage* out) const;

    QString m_root;
    QString m_canonicalRoot;
    mutable std::atomic<bool> m_warned{false};
};
