// TDM: the rules of the price-index list: an index's kind (basket or not)
// and frequency are locked once the index is in use, since every value and
// member already stored was entered for that kind; a new basket member
// belongs to the basket shown; the values and averages show and take
// months or dates as the current index is monthly or not.
#include "DM.h"

#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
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

void TDM::SetMddDateCaptions(bool monthly)
{
    const auto apply = [monthly](TField *f, const QString &label) {
        if (!f)
            return;
        f->DisplayLabel = label;
        if (!monthly) {
            f->OnGetText = {};
            f->OnSetText = {};
            return;
        }
        f->OnGetText = [](TField &sender, QString &text, bool displayText) {
            if (sender.IsNull())
                text.clear();
            else
                text = MonthYearShortStr(sender.Value());
            Q_UNUSED(displayText);
        };
        f->OnSetText = [](TField &sender, const QString &text) { SetFieldFromMonthText(sender, text); };
    };
    apply(Tb_MddVal->FindField(QStringLiteral("Tar")),
          monthly ? LangText("Month", "חודש") : LangText("Date", "תאריך"));
    apply(Tb_MddAverage->FindField(QStringLiteral("FromTar")),
          monthly ? LangText("From Month", "מחודש") : LangText("From Date", "מתאריך"));
}

void TDM::Tb_MddAfterScroll(TDataSet &dataSet)
{
    const bool current = dataSet.Active() && !dataSet.IsEmpty();
    SetMddDateCaptions(current && dataSet.FieldByName(QStringLiteral("IsHodshi")).AsBoolean());
}

void TDM::Tb_MddAfterPost(TDataSet &dataSet)
{
    SetMddDateCaptions(dataSet.FieldByName(QStringLiteral("IsHodshi")).AsBoolean());
}

void TDM::Tb_MddIsSalChange(TField &sender)
{
    Tb_MddAfterScroll(*sender.DataSet());
}
