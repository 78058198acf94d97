// The gallery page's list as a model: one row per media record, newest first, and the list
// thumbnails of the rows recently shown, at most a fixed number of them (least recently shown
// dropped first; made again, from the disk cache, when they come back into view). Main thread
// only; rows point at records the media library owns, and the controller resets or extends
// the rows before the library releases any record.
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <list>

class SrcMedia;

class GalleryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MediaRole = Qt::UserRole + 1, // SrcMedia*
        ThumbnailRole,                // QImage, null while none is held
        IsVideoRole,                  // bool
    };
    // About 75 KB each at the list's size: 240 thumbnails stay below 20 MB.
    static constexpr int kDefaultThumbnailCapacity = 240;

    explicit GalleryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setRecords(const QList<SrcMedia*>& records);
    // A record put on top (a snapshot just saved).
    void prepend(SrcMedia* record);
    const QList<SrcMedia*>& records() const { return m_records; }
    SrcMedia* record(int row) const;
    int rowOf(SrcMedia* record) const;

    // A thumbnail that arrived: held as the most recently shown; a null one marks the record
    // as having none (not asked for again). Ignored for records not in the list.
    void setThumbnail(SrcMedia* record, const QImage& thumbnail);
    QImage thumbnail(SrcMedia* record) const;
    bool hasThumbnail(SrcMedia* record) const;
    bool failed(SrcMedia* record) const { return m_failed.contains(record); }
    // The rows on screen: their thumbnails become the most recently shown, never the next to go.
    void markShown(int firstRow, int lastRow);
    int heldThumbnails() const { return int(m_held.size()); }
    int thumbnailCapacity() const { return m_capacity; }
    void setThumbnailCapacity(int capacity);

private:
    void touch(SrcMedia* record);
    void evict();

    QList<SrcMedia*> m_records;
    QHash<SrcMedia*, int> m_rowBias; // row = m_records.size() - 1 - value: prepends stay O(1)
    // Most recently shown at the front.
    std::list<SrcMedia*> m_order;
    struct Held {
        QImage image;
        std::list<SrcMedia*>::iterator position;
    };
    QHash<SrcMedia*, Held> m_held;
    QSet<SrcMedia*> m_failed;
    int m_capacity = kDefaultThumbnailCapacity;
};
