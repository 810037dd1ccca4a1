#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

// The table model of a dataset for Qt's item views: one row per record the
// dataset's filter lets through, one column per visible field. Display text
// comes from the field (display handler, display format), editing goes
// through the dataset's edit cycle (moving to the row, Edit, writing the
// field); a failed write is handed to the exception guard and refused. The
// model follows the data source's dataset, also when it is replaced. Rows
// the dataset reads later (a page at a time) are added at the end.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Which fields get a column: the visible ones, or every field in field
    // order (for a proxy that chooses, orders and repeats columns itself,
    // hidden fields included).
    enum class FieldSet { VisibleFields, AllFields };

    explicit TDataSetModel(TDataSource *source, QObject *parent = nullptr);

    FieldSet Fields() const { return m_fieldSet; }
    // Resets the model when the set changes.
    void SetFields(FieldSet set);

    TDataSource *DataSource() const { return m_source; }
    TDataSet *DataSet() const { return m_dataSet; }
    // The field shown in a column, nullptr outside.
    TField *FieldOfColumn(int column) const;
    int ColumnOfField(const TField *field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A dataset that reads its rows a page at a time: the view asks for the
    // next page as the user scrolls to the end of the rows read.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void bind();
    void reset();
    std::vector<int> shownFields() const;

    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_dataSet;
    FieldSet m_fieldSet = FieldSet::VisibleFields;
    std::vector<int> m_columns; // field indexes of the shown columns
    QList<QMetaObject::Connection> m_links;
};
