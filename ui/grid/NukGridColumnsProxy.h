#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <QMetaObject>
#include <vector>

class TDataSetModel;
class TNukGrid;

// The grid's columns over the dataset's table model (TDataSetModel showing
// all fields): one column per grid column in the grid's order, so a field
// may appear twice, a hidden field may appear and a visible one may not.
// Rows pass through unchanged. A column whose field the dataset lacks (or
// with no source model at all) maps to no source cell and shows nothing.
// Header texts are the columns' captions. The grid calls ColumnsReset
// whenever it adds, removes or reorders columns; the proxy remaps on every
// reset of the source.
class TNukGridColumnsProxy : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit TNukGridColumnsProxy(TNukGrid *grid);

    // Expects a TDataSetModel (any other model leaves every column unmapped).
    void setSourceModel(QAbstractItemModel *source) override;
    void ColumnsReset();
    // The adapter column a grid column shows, -1 for none.
    int SourceColumn(int column) const;
    // True from a source's notice of rows about to be inserted, removed or
    // moved until it is done: the current cell the selection model moves
    // meanwhile is not a user's move.
    bool RowsChanging() const { return m_rowsChanging; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

private:
    void remap();
    void rowsChanged(int first, int last, const QList<int> &roles);

    TNukGrid *m_grid;
    std::vector<int> m_sourceColumns; // per grid column, taken at the last reset
    bool m_rowsChanging = false;
    QList<QMetaObject::Connection> m_links;
};
