// TMonthColours: the background colours of the cash-flow and company grids.
#include "MonthColours.h"

#include "DM_tkz.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/forms/DataSetModel.h"

TMonthColours::TMonthColours(TDataSetModel *source, QObject *parent) : QIdentityProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

QVariant TMonthColours::data(const QModelIndex &index, int role) const
{
    // A cell is edited as the field's text (thousands while they are
    // shown), and what is typed goes back through the field's text.
    if (role == Qt::EditRole && index.isValid()) {
        const TDataSet *ds = m_source->DataSet();
        if (const TField *f = m_source->FieldOfColumn(index.column()); f && ds && ds->RecNo() == index.row() + 1)
            return f->Text();
    }
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && index.isValid() && FocusColumn
        && FocusColumn() == index.column())
        return role == Qt::BackgroundRole ? QColor(0, 0, 0x80) : QColor(Qt::white);
    if (role == Qt::BackgroundRole && index.isValid()) {
        const TDataSet *ds = m_source->DataSet();
        const bool current = ds && ds->RecNo() == index.row() + 1;
        if (!current && RowColour) {
            const QColor c = RowColour(index.row());
            if (c.isValid())
                return c;
        }
        if (WorkMonth && (TintCurrentRow || !current)) {
            if (const TField *f = m_source->FieldOfColumn(index.column())) {
                const QDate month = TDM_tkz::MonthOfField(*f);
                if (month.isValid() && month <= WorkMonth())
                    return QColor(0xEA, 0xFF, 0xEA);
            }
        }
    }
    return QIdentityProxyModel::data(index, role);
}
