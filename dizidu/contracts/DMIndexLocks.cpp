// TDM: the rules of the price-index list: an index's kind (basket or not)
// and frequency are locked once the index is in use, since every value and
// member already stored was entered for that kind; a new basket member
// belongs to the basket shown.
#include "DM.h"

#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"

namespace {

int countFor(TDatabase *db, const QString &sql, const QVariant &mdd)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    q->ParamByName(QStringLiteral("Mdd")).SetValue(mdd);
    q->Open();
    return int(q->FieldByName(QStringLiteral("Cnt")).AsInteger());
}

void setKindEditable(TDataSet &dataSet, bool editable)
{
    for (const char *name : {"IsHodshi", "IsSal"})
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->ReadOnly = !editable;
}

} // namespace

bool TDM::IndexHasValuesOrMembers()
{
    const QVariant mdd = Tb_Mdd->FieldByName(QStringLiteral("Mdd")).Value();
    return Tb_Mdd->FieldByName(QStringLiteral("IsSal")).AsBoolean()
               ? countFor(DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddSalDet WHERE Sal=:Mdd"), mdd) > 0
               : countFor(DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddVal WHERE Mdd=:Mdd"), mdd) > 0;
}

bool TDM::IndexIsBasketMember()
{
    return countFor(DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddSalDet WHERE Mdd=:Mdd"),
                    Tb_Mdd->FieldByName(QStringLiteral("Mdd")).Value())
           > 0;
}

void TDM::Tb_MddAfterInsert(TDataSet &dataSet)
{
    setKindEditable(dataSet, true);
}

void TDM::Tb_MddAfterEdit(TDataSet &dataSet)
{
    setKindEditable(dataSet, !(IndexHasValuesOrMembers() || IndexIsBasketMember()));
}

void TDM::Tb_MddSalDetNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Sal")).SetValue(Tb_MddVal->ParamByName(QStringLiteral("Mdd")).Value());
}
