// TEMPORARY (branch i25-matrix): minimal definitions of two item-field
// rules of the bills part (the charged contract's description, the price
// lock of reported items), so that the
// item x space matrix hooks its fields to them and is tested. The bills
// part's own definitions replace these, and this file goes, at the merge.
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "business/ItemPrices.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "ui/login/SecurityForm.h"

namespace {

bool found(TDatabase *db, const QString &sql, std::initializer_list<std::pair<const char *, QString>> params)
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    for (const auto &[name, value] : params)
        q->ParamByName(QLatin1String(name)).SetAsString(value);
    q->Open();
    return !q->Eof();
}

} // namespace

void TDM::Tb_KKTprLeHiyuvChange(TField &sender)
{
    TDataSet &ds = *sender.DataSet();
    TField *teur = ds.FindField(QStringLiteral("TeurTprLeHiyuv"));
    if (!teur)
        return;
    const QString tpr = sender.AsString();
    if (sender.IsNull() || tpr.isEmpty()) {
        teur->Clear();
        return;
    }
    const QString pr = ds.FieldByName(QStringLiteral("Pr")).AsString();
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Teur FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    teur->SetAsString(q->FieldByName(QStringLiteral("Teur")).AsString());
    if (found(DB, QStringLiteral("SELECT Pr FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Sofi=1 LIMIT 1"),
              {{"Pr", pr}, {"Tpr", tpr}}))
        m_ui.ShowMessage(QStringLiteral("שים לב, יצא לקבלן חשבון סופי."));
}

void TDM::Tb_KKPrcValidate(TField &sender)
{
    const QString right = ContractKind(0) == 1 ? QStringLiteral("ctHH_UpdatePrcWithBtz")
                                               : QStringLiteral("ctHH_UpdatePrcWithBtz1");
    if (CurrentUserIsSuperUser() || m_ui.HasRight(DB, right))
        return;
    const QString reports = IsSpaceContract() ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
    if (found(DB,
              QStringLiteral("SELECT a.Pr FROM ") + reports
                  + QStringLiteral(" a INNER JOIN ctHH b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) "
                                   "WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Sa=:Sa LIMIT 1"),
              {{"Pr", CurrentText(Tb_Tpr, "Pr")},
               {"Tpr", CurrentText(Tb_Tpr, "Tpr")},
               {"Sa", sender.DataSet()->FieldByName(QStringLiteral("Sa")).AsString()}}))
        refuse(QStringLiteral("Please Contact Your System Administrator For Permission (Updating Price With Progress "
                              "Report)."),
               QStringLiteral("לא ניתן לשנות מחיר בסעיף שדווח בעבר. יש לפתוח סעיף חדש עם המחיר החדש"));
}
