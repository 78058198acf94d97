/*
 * Keeps records in display order beside a bounded, least-recently-used store of thumbnails keyed
 * by record pointer. Views read through data(), while setThumbnail() fills the store and
 * markShown() refreshes its order. A record in m_held has exactly one node in m_order, and its
 * Held entry keeps the iterator to it, so both containers must change together.
 */
#include "gallery/GalleryListModel.h"

#include "gallery/GalleryWidget.h"
#include "gallery/SrcMedia.h"

GalleryListModel::GalleryListModel(QObject* parent) : QAbstractListModel(parent) {}

int GalleryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_records.size();
}

QVariant GalleryListModel::data(const QModelIndex& index, int role) const
{
    SrcMedia* media = record(index.row());
    if (!index.isValid() || !media)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return GalleryWidget::timeText(media->birthTime);
    case MediaRole:
        return QVariant::fromValue(media);
    case ThumbnailRole:
        return thumbnail(media);
    case IsVideoRole:
        return media->isVideo;
    default:
        return QVariant();
    }
}

void GalleryListModel::setRecords(const QList<SrcMedia*>& records)
{
    beginResetModel();
    m_records = records;
    m_rowBias.clear();
    m_rowBias.reserve(records.size());
    // The value counts rows from the bottom: three records get 2, 1, 0.
    for (int i = 0; i < records.size(); ++i)
        m_rowBias.insert(records.at(i), records.size() - 1 - i);
    m_held.clear();
    m_order.clear();
    m_failed.clear();
    endResetModel();
}

void GalleryListModel::prepend(SrcMedia* record)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_records.prepend(record);
    // Existing values stay correct because only the size grows: with three records, the new one
    // gets 3 and row 4 - 1 - 3 = 0, while the former top (2) moves to row 1.
    m_rowBias.insert(record, m_records.size() - 1);
    endInsertRows();
}

SrcMedia* GalleryListModel::record(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records.at(row) : nullptr;
}

int GalleryListModel::rowOf(SrcMedia* record) const
{
    const auto it = m_rowBias.constFind(record);
    return it == m_rowBias.constEnd() ? -1 : m_records.size() - 1 - it.value();
}

void GalleryListModel::setThumbnail(SrcMedia* record, const QImage& thumbnail)
{
    const int row = rowOf(record);
    if (row < 0)
        return;
    // A null image leaves any picture already held in place and emits no dataChanged.
    if (thumbnail.isNull()) {
        m_failed.insert(record);
        return;
    }
    m_failed.remove(record);
    auto it = m_held.find(record);
    if (it != m_held.end()) {
        it->image = thumbnail;
        touch(record);
    } else {
        // The node must exist before its iterator is stored; being at the front, it survives the
        // evict() below.
        m_order.push_front(record);
        m_held.insert(record, Held{thumbnail, m_order.begin()});
        evict();
    }
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {ThumbnailRole});
}

QImage GalleryListModel::thumbnail(SrcMedia* record) const
{
    const auto it = m_held.constFind(record);
    return it == m_held.constEnd() ? QImage() : it->image;
}

bool GalleryListModel::hasThumbnail(SrcMedia* record) const { return m_held.contains(record); }

void GalleryListModel::markShown(int firstRow, int lastRow)
{
    // Bottom up, so the top row ends as the most recent.
    for (int row = qMin(lastRow, m_records.size() - 1); row >= qMax(0, firstRow); --row)
        touch(m_records.at(row));
}

void GalleryListModel::setThumbnailCapacity(int capacity)
{
    // At least one slot remains, so a newly stored thumbnail cannot evict itself.
    m_capacity = qMax(1, capacity);
    evict();
}

void GalleryListModel::touch(SrcMedia* record)
{
    auto it = m_held.find(record);
    if (it == m_held.end())
        return;
    // Splicing relinks the node without invalidating iterators, so the positions held for other
    // records stay usable.
    m_order.splice(m_order.begin(), m_order, it->position);
    it->position = m_order.begin();
}

void GalleryListModel::evict()
{
    while (int(m_held.size()) > m_capacity && !m_order.empty()) {
        SrcMedia* oldest = m_order.back();
        m_order.pop_back();
        // The record is not added to m_failed, so its thumbnail can be requested again.
        m_held.remove(oldest);
    }
}
