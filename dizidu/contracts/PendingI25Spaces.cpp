// TEMPORARY (branch i25-spaces): minimal stand-ins for routines of the
// contracts, BoQ, bills and filter work that the space code calls, so that
// it builds and is tested before those branches land. Remove this file, and
// the block of declarations it defines in DM.h, at the merge.
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// Gives an empty string alike for no dataset, a closed or empty one, and an absent field; callers
// cannot tell these cases apart.
QString current(const TDataSet *ds, const char *name)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

void TDM::CheckItemSignAndApproval(TDataSet &) {}
void TDM::SendCostUpdateRequest(TDataSet &) {}

// A dataset without the field Sug answers false, so callers may pass one that lacks it.
bool TDM::IsRegularItem(TDataSet &dataSet)
{
    const TField *f = dataSet.FindField(QStringLiteral("Sug"));
    return f && f->AsInteger() == 1;
}

void TDM::LockSettledItemFields(TDataSet &) {}

// Either condition is enough: the user's right opens a contract of any status. Without a current
// contract the status text is empty and converts to 0, so only the right counts.
bool TDM::IsContractOpen()
{
    return m_ui.HasRight(DB, QStringLiteral("Contracts_EditHoz")) || current(Tb_Tpr, "Status").toInt() == 1;
}

// True when the latest report of this item in this space holds more than the new quantity.
// DivOver100Int of the contract's row with Num 0 steers it: 0 turns the test off, 1 compares kam,
// and other values compare kamM, or kam when kamM is null. With 80 reported, 75 gives true and 80
// gives false.
bool TDM::IsBelowReportedQuantity(const QString &sa, const QString &sp, int, bool, bool kamMIsNull, double kamM,
                                  double kam)
{
    const QString pr = SqlQuoted(current(Tb_Tpr, "Pr"));
    const QString tpr = SqlQuoted(current(Tb_Tpr, "Tpr"));
    const int over = int(SelectInteger(DB, QStringLiteral("SELECT DivOver100Int AS Result FROM Tpr WHERE Pr=") + pr
                                               + QStringLiteral(" AND Tpr=") + tpr + QStringLiteral(" AND Num=0")));
    if (over == 0)
        return false;
    const double compared = over != 1 && !kamMIsNull ? kamM : kam;
    auto q = NewSpeedQuery(DB);
    // Only the report with the highest Num is compared; without one, no quantity counts as too
    // low.
    q->SQL << QStringLiteral("SELECT Kam FROM ctDivSp WHERE Pr=") + pr + QStringLiteral(" AND Tpr=") + tpr
                  + QStringLiteral(" AND Sa=") + SqlQuoted(sa) + QStringLiteral(" AND Sp=") + SqlQuoted(sp)
                  + QStringLiteral(" ORDER BY Num DESC LIMIT 1");
    q->Open();
    return !q->Eof() && q->FieldByName(QStringLiteral("Kam")).AsFloat() > compared;
}

void TDM::ShowKKTotal() {}
void TDM::RestoreItemPosition() {}
void TDM::Tb_KKBeforeEdit(TDataSet &) {}
void TDM::Tb_KKBeforeDelete(TDataSet &) {}

// Gives a new row the key of the current contract; a dataset that lacks one of the two fields is
// filled as far as it goes.
void TDM::Tb_KKNewRecord(TDataSet &dataSet)
{
    for (const char *name : {"Pr", "Tpr"}) {
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->SetAsString(current(Tb_Tpr, name));
    }
}

void TDM::RedirectInsertToNewSaWizard(TDataSet &) {}
void TDM::AskRecalcAfterMashChange(const QString &) {}
void TDM::ApplyItemDefaults(TDataSet &) {}

// The kind is turned into an integer before it enters the SQL text, so it needs no quoting; a null
// one looks up kind 0.
QString TDM::ItemKindText(const QVariant &sug)
{
    return SelectString(DB, QStringLiteral("SELECT Teur AS Result FROM ctSugSa WHERE Sug=")
                                + QString::number(sug.toLongLong()) + QStringLiteral(" AND LengCode=")
                                + QString::number(LangCode()));
}
