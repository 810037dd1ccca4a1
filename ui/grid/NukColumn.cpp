/*
 * Answers what a grid column shows by looking first at the column's own settings and then at its
 * field, which is looked up by name on each call and not stored.
 */
#include "NukColumn.h"

#include "NukGrid.h"
#include "platform/db/DataSet.h"

TnukColumn::TnukColumn(TNukGrid *grid)
    : m_grid(grid)
{
}

int TnukColumn::Index() const
{
    // The position is found by object address, so it stays right after columns move.
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        if (&m_grid->Columns(i) == this)
            return i;
    }
    return -1;
}

TField *TnukColumn::Field() const
{
    TDataSet *ds = m_grid->DataSet();
    if (!ds || FieldName.isEmpty() || ds->FieldCount() == 0)
        return nullptr;
    return ds->FindField(FieldName);
}

void TnukColumn::SetAutoEditBoolean(bool on)
{
    TField *f = Field();
    // Without a field the wish is accepted unchecked.
    m_autoEditBoolean = on && (!f || f->DataType() == TFieldType::ftBoolean);
}

Qt::Alignment TnukColumn::EffectiveAlignment() const
{
    if (Alignment)
        return Alignment & Qt::AlignHorizontal_Mask;
    if (TField *f = Field())
        return f->Alignment & Qt::AlignHorizontal_Mask;
    return Qt::AlignLeft;
}

QString TnukColumn::Caption() const
{
    if (!TitleCaption.isEmpty())
        return TitleCaption;
    if (TField *f = Field())
        return f->DisplayName();
    return FieldName;
}
