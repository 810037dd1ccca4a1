// TDM: the rules of the price-index list: an index's kind (basket or not)
// and frequency are locked once the index is in use, since every value and
// member already stored was entered for that kind; a new basket member
// belongs to the basket shown; the values and averages show and take
// months or dates as the current index is monthly or not.
#include "ContractTerms.h"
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

// Keeps the price-index list consistent with the data already stored against each index. Dataset
// events drive it: an insert opens the two kind fields, and an edit closes them when count queries
// find values, members or a basket holding the index. Scrolling, posting or changing the basket
// flag sets the captions and text handlers of the value and average dates again. The index in
// question comes from the current Tb_Mdd row or from the Mdd parameter of Tb_MddVal.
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

bool TContractTerms::IndexHasValuesOrMembers()
{
    const QVariant mdd = m_dm.Tb_Mdd->FieldByName(QStringLiteral("Mdd")).Value();
    // A basket is in use through its members and a plain index through its values, so only the
    // table that matters for the row's kind is counted.
    return m_dm.Tb_Mdd->FieldByName(QStringLiteral("IsSal")).AsBoolean()
               ? countFor(m_dm.DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddSalDet WHERE Sal=:Mdd"), mdd) > 0
               : countFor(m_dm.DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddVal WHERE Mdd=:Mdd"), mdd) > 0;
}

bool TContractTerms::IndexIsBasketMember()
{
    // Here the index is looked up as the member (column Mdd), where the check above looks up a
    // basket by column Sal.
    return countFor(m_dm.DB, QStringLiteral("SELECT Count(*) as Cnt FROM MddSalDet WHERE Mdd=:Mdd"),
                    m_dm.Tb_Mdd->FieldByName(QStringLiteral("Mdd")).Value())
           > 0;
}

void TContractTerms::Tb_MddAfterInsert(TDataSet &dataSet)
{
    // ReadOnly belongs to the field, not to the row, so a lock left from editing a used index
    // would otherwise also hold for the new one.
    setKindEditable(dataSet, true);
}

void TContractTerms::Tb_MddAfterEdit(TDataSet &dataSet)
{
    setKindEditable(dataSet, !(IndexHasValuesOrMembers() || IndexIsBasketMember()));
}

void TContractTerms::Tb_MddSalDetNewRecord(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Sal")).SetValue(m_dm.Tb_MddVal->ParamByName(QStringLiteral("Mdd")).Value());
}

void TContractTerms::SetMddDateCaptions(bool monthly)
{
    const auto apply = [monthly](TField *f, const QString &label) {
        if (!f)
            return;
        f->DisplayLabel = label;
        if (!monthly) {
            // Handlers from a monthly index seen earlier stay on the field until removed, and
            // would go on showing full dates as months.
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
    apply(m_dm.Tb_MddVal->FindField(QStringLiteral("Tar")),
          monthly ? LangText("Month", "חודש") : LangText("Date", "תאריך"));
    apply(m_dm.Tb_MddAverage->FindField(QStringLiteral("FromTar")),
          monthly ? LangText("From Month", "מחודש") : LangText("From Date", "מתאריך"));
}

void TContractTerms::Tb_MddAfterScroll(TDataSet &dataSet)
{
    // A closed or empty list counts as not monthly, so the columns fall back to date captions.
    const bool current = dataSet.Active() && !dataSet.IsEmpty();
    SetMddDateCaptions(current && dataSet.FieldByName(QStringLiteral("IsHodshi")).AsBoolean());
}

void TContractTerms::Tb_MddAfterPost(TDataSet &dataSet)
{
    SetMddDateCaptions(dataSet.FieldByName(QStringLiteral("IsHodshi")).AsBoolean());
}

void TContractTerms::Tb_MddIsSalChange(TField &sender)
{
    Tb_MddAfterScroll(*sender.DataSet());
}
