// TEMPORARY (branch i25-matrix): a minimal definition of an item-field
// rule of the bills part (the charged contract's description), so that the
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
