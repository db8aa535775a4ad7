/*
 * Serves a media list's rows to a Qt view as a flat table of two or three columns, the check
 * column only while it is switched on. The model owns each CMediaListItem through a unique_ptr.
 * Rows arrive whole through SetRows or one at a time through InsertRow. Callers that change an
 * item in place must report it through RowChanged or AllRowsChanged so views repaint. Besides the
 * usual roles, data answers PathRole and KindRole from the item's fields.
 */
#include "CMediaListModel.h"

#include "res/CStringTable.h"

#include <QSize>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDS_ALL = 252, IDS_THUMBNAIL = 223, IDS_NAME = 222;
    constexpr int kRowHeight = 60;
}

CMediaListModel::CMediaListModel(QObject* parent) : QAbstractTableModel(parent) { }

CMediaListModel::~CMediaListModel() = default;

// Switching the check column changes the column count and shifts the other columns, so the view is
// reset rather than told of single changes. A call with the current setting does nothing.
void CMediaListModel::SetCheckColumn(bool on)
{
    if (on == m_checkColumn)
        return;
    beginResetModel();
    m_checkColumn = on;
    endResetModel();
}

void CMediaListModel::SetRows(std::vector<std::unique_ptr<CMediaListItem>> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int CMediaListModel::InsertRow(int index, std::unique_ptr<CMediaListItem> item)
{
    // An out-of-range index appends or prepends: with 5 rows, 9 becomes 5 and -1 becomes 0. The
    // returned index is where the row really went.
    index = std::clamp(index, 0, Count());
    beginInsertRows({}, index, index);
    m_rows.insert(m_rows.begin() + index, std::move(item));
    endInsertRows();
    return index;
}

void CMediaListModel::Clear()
{
    SetRows({});
}

CMediaListItem* CMediaListModel::Item(int row) const
{
    // Null for any row outside 0 to Count() - 1, which lets SetChecked, RowChanged and data pass
    // an index unchecked.
    return row >= 0 && row < Count() ? m_rows[size_t(row)].get() : nullptr;
}

void CMediaListModel::SetChecked(int row, bool checked)
{
    CMediaListItem* item = Item(row);
    if (!item || item->checked == checked)
        return;
    item->checked = checked;
    RowChanged(row);
}

void CMediaListModel::RowChanged(int row)
{
    // Covers every column of the row, since the check mark, thumbnail and text may all have
    // changed.
    if (Item(row))
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CMediaListModel::AllRowsChanged()
{
    // With no rows the range would end at row -1, so nothing is emitted.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(Count() - 1, columnCount() - 1));
}

int CMediaListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int CMediaListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_checkColumn ? 3 : 2);
}

QVariant CMediaListModel::data(const QModelIndex& index, int role) const
{
    const CMediaListItem* item = index.isValid() ? Item(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == TextColumn() ? QVariant(item->text) : QVariant();
    case Qt::CheckStateRole:
        // Folder rows get no check box at all, not an unchecked one.
        if (index.column() == CheckColumn() && item->kind != kMediaListFolder)
            return item->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == ThumbnailColumn() && !item->bitmap.IsEmpty())
            return item->bitmap.GetImage();
        return {};
    case Qt::ToolTipRole: {
        // The whole text, for the row's lines that the list had to cut.
        QString whole = item->text;
        // Tabs become spaces, so a "label\tvalue" line reads as "label value" in the tooltip.
        return whole.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    case Qt::SizeHintRole:
        // Only the height is fixed, at 60 pixels; a width of 0 leaves the width to the view.
        return QSize(0, kRowHeight);
    case PathRole:
        return item->path;
    case KindRole:
        return item->kind;
    default:
        return {};
    }
}

QVariant CMediaListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        if (section == CheckColumn())
            return CStringTable::Text(IDS_ALL);
        if (section == ThumbnailColumn())
            return CStringTable::Text(IDS_THUMBNAIL);
        if (section == TextColumn())
            return CStringTable::Text(IDS_NAME);
    } else if (role == Qt::TextAlignmentRole) {
        return int(section == TextColumn() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags CMediaListModel::flags(const QModelIndex& index) const
{
    // Marks change only through the list's own click handling, never through the view's
    // check-box logic, so ItemIsUserCheckable stays off.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace vidlume
