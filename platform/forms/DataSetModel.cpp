/*
 * Presents a dataset as a Qt table model and keeps the two in step. bind attaches to the data
 * source's current dataset and turns its signals into the model's insert, remove, change and reset
 * notices, so the dataset has to announce inserted and removed rows both before and after the
 * change. m_columns maps view columns to field indexes and is rebuilt inside a model reset.
 * Display text, edits and page reads run in GuardedCall, so a failure shows as a blank cell, a
 * refused edit or no new rows.
 */
#include "DataSetModel.h"

#include "ExceptionGuard.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

TDataSetModel::TDataSetModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent), m_source(source)
{
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, [this] {
            // Binds again only when the dataset is really another one, because a model reset makes
            // views drop their selection.
            if (m_source && m_source->DataSet() != m_dataSet)
                bind();
        });
    bind();
}

std::vector<int> TDataSetModel::shownFields() const
{
    std::vector<int> out;
    if (!m_dataSet)
        return out;
    // The result holds field indexes in field order: with fields 0, 1, 2 and field 1 hidden it is
    // {0, 2}, so column 1 shows field 2.
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        if (m_fieldSet == FieldSet::AllFields || m_dataSet->Fields(i).Visible)
            out.push_back(i);
    }
    return out;
}

void TDataSetModel::SetFields(FieldSet set)
{
    if (set == m_fieldSet)
        return;
    m_fieldSet = set;
    reset();
}

void TDataSetModel::bind()
{
    // The old dataset may live on, and its signals would otherwise still insert and remove rows in
    // a model that shows another one.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    beginResetModel();
    // Dataset and columns change together inside the reset, so views never combine the rows of one
    // with the columns of the other.
    m_dataSet = m_source ? m_source->DataSet() : nullptr;
    m_columns = shownFields();
    endResetModel();
    TDataSet *ds = m_dataSet;
    if (!ds)
        return;
    m_links << connect(ds, &TDataSet::dataSetChanged, this, &TDataSetModel::reset);
    // Qt wants the begin call before the data changes and the end call after it, hence a pair of
    // signals for each kind of row change.
    m_links << connect(ds, &TDataSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    m_links << connect(ds, &TDataSet::rowInserted, this, [this](int) { endInsertRows(); });
    m_links << connect(ds, &TDataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    m_links << connect(ds, &TDataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    m_links << connect(ds, &TDataSet::rowsAboutToBeAppended, this,
                       [this](int first, int last) { beginInsertRows({}, first, last); });
    m_links << connect(ds, &TDataSet::rowsAppended, this, [this](int, int) { endInsertRows(); });
    m_links << connect(ds, &TDataSet::rowChanged, this, [this](int row) {
        // Without columns the last index would lie in column -1, so nothing is sent then.
        if (row >= 0 && row < rowCount() && !m_columns.empty())
            Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    // The QPointer clears itself when the dataset goes, but m_columns does not, and columnCount
    // reads only m_columns.
    m_links << connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_dataSet = nullptr;
        m_columns.clear();
        endResetModel();
    });
}

void TDataSetModel::reset()
{
    // The dataset tells after the fact; a reset is the only honest notice.
    beginResetModel();
    // Visible flags or the field list may have changed as well, so the columns are worked out
    // anew.
    m_columns = shownFields();
    endResetModel();
}

TField *TDataSetModel::FieldOfColumn(int column) const
{
    if (!m_dataSet || column < 0 || column >= int(m_columns.size()))
        return nullptr;
    const int f = m_columns[size_t(column)];
    // m_columns can be older than the field list until the next reset; an index past its end gives
    // nullptr.
    return f < m_dataSet->FieldCount() ? &m_dataSet->Fields(f) : nullptr;
}

int TDataSetModel::ColumnOfField(const TField *field) const
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (FieldOfColumn(int(c)) == field)
            return int(c);
    }
    return -1;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
        return 0;
    return m_dataSet->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() >= rowCount())
        return QVariant();
    TField *f = FieldOfColumn(index.column());
    if (!f)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // Stays empty when the handler throws, which gives a blank cell.
        QString text;
        // A display handler that throws must not take the view down.
        GuardedCall([&] { m_dataSet->WithRow(index.row(), [&] { text = f->DisplayText(); }); },
                    m_dataSet->Name());
        return text;
    }
    case Qt::EditRole:
        return m_dataSet->RowValue(index.row(), f->Index());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(int(f->Alignment));
    default:
        return QVariant();
    }
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    TField *f = FieldOfColumn(index.column());
    if (!f || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A throw in one of the steps makes the result false, which tells the view that the edit was
    // refused. dataChanged is not emitted here; it comes from the rowChanged link made in bind.
    return GuardedCall(
        [&] {
            // RecNo counts from 1 and rows from 0, so row 4 is record 5. The move comes first
            // because the edit applies to the current record.
            if (m_dataSet->RecNo() != index.row() + 1)
                m_dataSet->SetRecNo(index.row() + 1);
            m_dataSet->Edit();
            if (value.typeId() == QMetaType::QString)
                f->SetText(value.toString());
            else
                f->SetValue(value);
        },
        m_dataSet->Name());
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags out = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const TField *f = FieldOfColumn(index.column());
    // setData asks for this flag too, so code that calls the model directly cannot write such a
    // field either.
    if (f && !f->ReadOnly && f->IsDataField())
        out |= Qt::ItemIsEditable;
    return out;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (const TField *f = FieldOfColumn(section))
            return f->DisplayName();
        return QVariant();
    }
    // Vertical headers and other roles keep Qt's defaults, such as row numbers from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_dataSet && m_dataSet->CanFetchMore();
}

void TDataSetModel::fetchMore(const QModelIndex &parent)
{
    // No beginInsertRows here: the links made in bind answer the dataset's append signals, and a
    // second begin would break the pairing.
    if (!canFetchMore(parent))
        return;
    // A page that cannot be read must not take the view down.
    GuardedCall([&] { m_dataSet->FetchMore(); }, m_dataSet->Name());
}
