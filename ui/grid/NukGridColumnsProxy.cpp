/*
 * Gives the view one column per grid column by keeping a table from grid column to source column.
 * remap() fills that table inside a model reset, when the source resets or changes its columns or
 * layout, or when the grid calls ColumnsReset; mapToSource and mapFromSource then answer from it.
 * Rows keep their numbers, so row inserts, removals and moves are relayed as they come and leave
 * the table alone. Cell values are read through the mapping, while titles and the read-only state
 * are read live from the grid's columns.
 */
#include "NukGridColumnsProxy.h"

#include "NukGrid.h"
#include "platform/db/DataSet.h"
#include "platform/forms/DataSetModel.h"

TNukGridColumnsProxy::TNukGridColumnsProxy(TNukGrid *grid)
    : QAbstractProxyModel(grid), m_grid(grid)
{
}

void TNukGridColumnsProxy::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // Links to the former source go first, or its signals would still open and close changes on
    // this model.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Each about-to signal opens a reset that its done signal closes. The table is refilled
        // while the reset is open, so the view never sees a new column count outside one.
        auto reset = [this] { beginResetModel(); };
        auto resetDone = [this] {
            remap();
            endResetModel();
        };
        m_links << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, reset);
        m_links << connect(source, &QAbstractItemModel::modelReset, this, resetDone);
        // The adapter changes its columns only by a reset; any other
        // reshaping of the source is taken the same way, never mapped stale.
        m_links << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, reset);
        m_links << connect(source, &QAbstractItemModel::layoutChanged, this, resetDone);
        m_links << connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, reset);
        m_links << connect(source, &QAbstractItemModel::columnsInserted, this, resetDone);
        m_links << connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, reset);
        m_links << connect(source, &QAbstractItemModel::columnsRemoved, this, resetDone);
        m_links << connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, reset);
        m_links << connect(source, &QAbstractItemModel::columnsMoved, this, resetDone);
        m_links << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                           [this](const QModelIndex &, int first, int last) {
                               m_rowsChanging = true;
                               beginInsertRows({}, first, last);
                           });
        // The source already holds the new rows here, and rowCount reads it live. The flag falls
        // last, so a current cell moved by listeners of the end signal still counts as part of the
        // row change.
        m_links << connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
            endInsertRows();
            m_rowsChanging = false;
        });
        m_links << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                           [this](const QModelIndex &, int first, int last) {
                               // Raised before beginRemoveRows, because a selection model moves
                               // the current cell off the vanishing rows as soon as that call
                               // signals them.
                               m_rowsChanging = true;
                               beginRemoveRows({}, first, last);
                           });
        m_links << connect(source, &QAbstractItemModel::rowsRemoved, this, [this] {
            endRemoveRows();
            m_rowsChanging = false;
        });
        m_links << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
                           [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                               m_rowsChanging = true;
                               // The target keeps Qt's meaning, a position counted before the
                               // move: row 2 moved with a target of 5 ends up as row 4.
                               beginMoveRows({}, first, last, {}, to);
                           });
        m_links << connect(source, &QAbstractItemModel::rowsMoved, this, [this] {
            endMoveRows();
            m_rowsChanging = false;
        });
        m_links << connect(source, &QAbstractItemModel::dataChanged, this,
                           [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                               rowsChanged(topLeft.row(), bottomRight.row(), roles);
                           });
        m_links << connect(source, &QAbstractItemModel::headerDataChanged, this,
                           [this](Qt::Orientation orientation, int, int) {
                               if (!m_sourceColumns.empty())
                                   Q_EMIT headerDataChanged(orientation, 0, columnCount() - 1);
                           });
    }
    // Needed without a source too: the table then holds -1 for each grid column, so the columns
    // stay while their cells are blank.
    remap();
    endResetModel();
}

// Call it after the grid's column list has changed, since remap reads the list as it stands.
void TNukGridColumnsProxy::ColumnsReset()
{
    beginResetModel();
    remap();
    endResetModel();
}

void TNukGridColumnsProxy::remap()
{
    // Starting from -1 lets the early return below leave the right number of columns, all unbound.
    m_sourceColumns.assign(size_t(m_grid->ColumnCount()), -1);
    auto *adapter = qobject_cast<TDataSetModel *>(sourceModel());
    TDataSet *ds = adapter ? adapter->DataSet() : nullptr;
    if (!ds || ds->FieldCount() == 0)
        return;
    for (size_t c = 0; c < m_sourceColumns.size(); ++c) {
        const QString &name = m_grid->Columns(int(c)).FieldName;
        // With fields A, B, C in source columns 0, 1, 2, grid columns C, A, C give the table 2, 0,
        // 2.
        if (const TField *field = name.isEmpty() ? nullptr : ds->FindField(name))
            m_sourceColumns[c] = adapter->ColumnOfField(field);
    }
}

void TNukGridColumnsProxy::rowsChanged(int first, int last, const QList<int> &roles)
{
    // A field may feed several grid columns: the whole rows changed.
    if (first < 0 || last < first || m_sourceColumns.empty())
        return;
    // A change in rows 4 to 6 of a five-column grid is sent as cells (4, 0) to (6, 4).
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1), roles);
}

int TNukGridColumnsProxy::SourceColumn(int column) const
{
    // Out of range answers like an unbound column, so callers test only for a negative result.
    return column >= 0 && column < int(m_sourceColumns.size()) ? m_sourceColumns[size_t(column)] : -1;
}

QModelIndex TNukGridColumnsProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TNukGridColumnsProxy::parent(const QModelIndex &) const
{
    return {};
}

// The proxy base would ask the source about the mapped parent. An unbound cell maps to the invalid
// index, which means the root, and would so claim children.
bool TNukGridColumnsProxy::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

int TNukGridColumnsProxy::rowCount(const QModelIndex &parent) const
{
    const QAbstractItemModel *source = sourceModel();
    return parent.isValid() || !source ? 0 : source->rowCount();
}

int TNukGridColumnsProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sourceColumns.size());
}

QModelIndex TNukGridColumnsProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    // Indexes of other models are refused. With the table 2, 0, 2, cell (5, 1) maps to source cell
    // (5, 0).
    const int column = proxyIndex.isValid() && proxyIndex.model() == this ? SourceColumn(proxyIndex.column()) : -1;
    if (column < 0 || !sourceModel())
        return {};
    return sourceModel()->index(proxyIndex.row(), column);
}

QModelIndex TNukGridColumnsProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    // A field shown twice maps back to its first column.
    for (size_t c = 0; c < m_sourceColumns.size(); ++c) {
        // Unbound entries never match, as a valid index has no negative column.
        if (m_sourceColumns[c] == sourceIndex.column())
            return index(sourceIndex.row(), int(c));
    }
    return {};
}

QVariant TNukGridColumnsProxy::data(const QModelIndex &index, int role) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}

QVariant TNukGridColumnsProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Goes past the proxy base, which would look for the row through a mapped cell; the plain
    // model numbers rows from 1.
    if (orientation != Qt::Horizontal)
        return QAbstractItemModel::headerData(section, orientation, role);
    // Both counts are checked because the table can lag behind the grid's list until ColumnsReset,
    // and Columns() does no range check.
    if (role != Qt::DisplayRole || section < 0 || section >= columnCount() || section >= m_grid->ColumnCount())
        return {};
    return m_grid->Columns(section).Caption();
}

Qt::ItemFlags TNukGridColumnsProxy::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const QModelIndex source = mapToSource(index);
    // An unbound column still takes the current cell.
    if (!source.isValid())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The grid can only take editing away: a cell the source holds as not editable stays so
    // whatever ReadOnly says.
    Qt::ItemFlags out = source.flags();
    if (m_grid->ReadOnly || (index.column() < m_grid->ColumnCount() && m_grid->Columns(index.column()).ReadOnly))
        out &= ~Qt::ItemIsEditable;
    return out;
}
