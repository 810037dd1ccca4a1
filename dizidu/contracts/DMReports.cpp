// TDM: the execution-report views (per item, and per space for a space
// contract), the automatic reports of items with predefined quantities, and
// the report fields' rules that belong to the views.
#include "DM.h"
#include "Projects.h"

#include "CurrentRow.h"

#include "ContractsUi.h"
#include "PlanSettings.h"
#include "ReportInForce.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QuantityTables.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

namespace {

// A weighted quantity: the quantity times its partial percent (null: 100).
QString weighted(const QString &alias)
{
    // A quantity of 200 at 50 percent gives 200*50/100 = 100, and at a null percent it stays 200.
    // A null quantity keeps the whole expression null, which the SUMs then skip.
    return alias + QStringLiteral(".Kam*COALESCE(") + alias + QStringLiteral(".BtzHelki,100)/100");
}

// The cumulative quantity of the current report, else of the previous one,
// weighted by its own percent.
const QString kCurrentOrPrevious = QStringLiteral(
    "CASE WHEN b3.Kam Is Null THEN b2.Kam*COALESCE(b2.BtzHelki,100) ELSE b3.Kam*COALESCE(b3.BtzHelki,100) END/100");

} // namespace

void TDM::hookReports()
{
    // Both grids get the same rules where their columns match, while the edit guards differ: the
    // item row checks itself, and a space line checks its item.
    Tb_Div->BeforeEdit = [this](TDataSet &ds) { Tb_DivBeforeEdit(ds); };
    Tb_Div->AfterEdit = [this](TDataSet &ds) { Tb_DivAfterEdit(ds); };
    Tb_DivDet->BeforeEdit = [this](TDataSet &ds) { Tb_DivDetBeforeEdit(ds); };
    Tb_DivDet->AfterCancel = [this](TDataSet &ds) { Tb_DivDetAfterCancel(ds); };
    Tb_DivSp->BeforeOpen = [this](TDataSet &ds) { Tb_DivSpBeforeOpen(ds); };
    Tb_HHFW->BeforeInsert = [this](TDataSet &ds) { Tb_HHFWBeforeInsert(ds); };
    for (TQuery *q : {static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet)}) {
        // The text rule is attached only where the dataset has the column.
        if (TField *f = q->FindField(QStringLiteral("Cal_AhuzBtzKodem")))
            f->OnGetText = [this](TField &f, QString &t, bool d) { Tb_DivCal_AhuzBtzKodemGetText(f, t, d); };
    }
    AttachDivEvents();
    hookExecutionReports();
}

// ---------------------------------------------------------------- field rules

void TDM::DetachDivEvents()
{
    // While the handlers are off, writing one of these four columns no longer runs the rule that
    // recomputes the others. AttachDivEvents has to follow, and its list of columns must stay the
    // same as this one.
    for (TQuery *q : {static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet)}) {
        for (const char *name : {"MiztaberNohehi", "BtzHelkiNohehi", "ThisMon", "AhuzNohehi"}) {
            if (TField *f = q->FindField(QLatin1String(name)))
                f->OnChange = nullptr;
        }
    }
}

void TDM::AttachDivEvents()
{
    // Each assignment replaces the earlier handler, so attaching twice does not run a rule twice.
    // Items and space lines share the handlers, which therefore have to work from the sender's own
    // dataset.
    for (TQuery *q : {static_cast<TQuery *>(Tb_Div), static_cast<TQuery *>(Tb_DivDet)}) {
        if (TField *f = q->FindField(QStringLiteral("MiztaberNohehi")))
            f->OnChange = [this](TField &s) { Tb_DivMiztaberNohehiChange(s); };
        if (TField *f = q->FindField(QStringLiteral("BtzHelkiNohehi")))
            f->OnChange = [this](TField &s) { Tb_DivBtzHelkiNohehiChange(s); };
        if (TField *f = q->FindField(QStringLiteral("ThisMon")))
            f->OnChange = [this](TField &s) { Tb_DivThisMonChange(s); };
        if (TField *f = q->FindField(QStringLiteral("AhuzNohehi")))
            f->OnChange = [this](TField &s) { Tb_DivAhuzNohehiChange(s); };
    }
}

// The same default as COALESCE(BtzHelki,100) in the queries. The views show a stored 100 as null,
// so null and 100 mean the same percent.
double TDM::ValueOr100(const TField &field)
{
    return field.IsNull() ? 100.0 : field.AsFloat();
}

QString TDM::DivOver100BasisText() const
{
    auto q = NewSpeedQuery(DB);
    // The choice is read from the row at Num=0. Only the value 1 selects the contract text; a
    // missing row or another number gives the other one.
    q->SQL << QStringLiteral("SELECT DivOver100Int FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(currentPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(currentTpr());
    q->Open();
    const bool contract = !q->Eof() && q->FieldByName(QStringLiteral("DivOver100Int")).AsInteger() == 1;
    return contract ? LangText("Contract", "חוזה") : LangText("dizidu", "בקרה");
}

namespace {

// The query comes back open on its first row, so callers test Eof before reading. Sp is bound only
// in the branch whose text contains it; for other contracts the sp argument is ignored.
std::unique_ptr<TSpeedQuery> kamMQuery(TDM &dm, TDatabase *db, const QString &pr, const QString &tpr,
                                       const QString &sa, const QString &sp)
{
    auto q = NewSpeedQuery(db);
    if (dm.IsSpaceContract(0)) {
        q->SQL << QStringLiteral("SELECT KamM FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Sp=:Sp AND Num=0");
        q->ParamByName(QStringLiteral("Sp")).SetAsString(sp);
    } else {
        q->SQL << QStringLiteral("SELECT KamM FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa AND Num=0");
    }
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Sa")).SetAsString(sa);
    q->Open();
    return q;
}

} // namespace

// A result of 0 does not tell a stored zero from a missing row. IsItemKamMNull answers that
// question from the same query.
double TDM::GetItemKamM(const QString &sa, const QString &sp) const
{
    auto q = kamMQuery(const_cast<TDM &>(*this), DB, currentPr(), currentTpr(), sa, sp);
    return q->Eof() ? 0.0 : q->FieldByName(QStringLiteral("KamM")).AsFloat();
}

// An item with no row at Num=0 counts as null too.
bool TDM::IsItemKamMNull(const QString &sa, const QString &sp) const
{
    auto q = kamMQuery(const_cast<TDM &>(*this), DB, currentPr(), currentTpr(), sa, sp);
    return q->Eof() || q->FieldByName(QStringLiteral("KamM")).IsNull();
}

void TDM::Tb_DivAfterEdit(TDataSet &dataSet)
{
    TField &kam = dataSet.FieldByName(QStringLiteral("Kam"));
    // With a quantity of 0 a percent cannot be turned back into a reported quantity, so the
    // percent column is locked. The lock is set anew at each run, so it does not carry over to the
    // next row.
    dataSet.FieldByName(QStringLiteral("AhuzNohehi")).ReadOnly = kam.AsFloat() == 0;
    TField &nohehi = dataSet.FieldByName(QStringLiteral("MiztaberNohehi"));
    const TField &kodem = dataSet.FieldByName(QStringLiteral("MiztaberKodem"));
    // Entering the grid runs the rule too, with the row not in edit: the
    // previous report is only taken over by an edit.
    if (nohehi.IsNull() && !kodem.IsNull() && dataSet.IsEditing()) {
        // Starting from the previous report: its change rule recomputes the
        // row.
        nohehi.SetAsFloat(kodem.AsFloat());
        // The percent follows the quantity. Writing it fires Tb_DivBtzHelkiNohehiChange, which
        // recomputes the row again: a previous report of 40 at 50 percent is first taken over as
        // 40, then brought to its 50 percent.
        TField &helki = dataSet.FieldByName(QStringLiteral("BtzHelkiNohehi"));
        const TField &helkiKodem = dataSet.FieldByName(QStringLiteral("BtzHelkiKodem"));
        // A percent already present on the row is kept, and a null previous percent is not copied
        // because null already stands for 100.
        if (helki.IsNull() && !helkiKodem.IsNull())
            helki.SetAsFloat(helkiKodem.AsFloat());
    }
    m_ui.ReportGridToColumn(8);
}

void TDM::Tb_DivBtzHelkiNohehiChange(TField &sender)
{
    // The quantity field is passed on instead of the sender, so a change of percent runs the same
    // rule as a change of quantity and the row is computed in one place.
    Tb_DivMiztaberNohehiChange(sender.DataSet()->FieldByName(QStringLiteral("MiztaberNohehi")));
}

void TDM::Tb_DivDetBeforeEdit(TDataSet &)
{
    // The item row is checked and not the line: DoSikum, IsMeushar and the Div_ columns are
    // selected for Tb_Div only. Checked on its own, a line would have no DoSikum and would be
    // refused every time.
    CheckReportEditable(*Tb_Div);
}

void TDM::Tb_DivDetAfterCancel(TDataSet &dataSet)
{
    dataSet.CancelChanges();
}

// Null is tested first, so a row without a percent stays blank. 99999 is the marker the view
// queries give instead of dividing by a zero basis, and it must not be shown as a percent.
void TDM::Tb_DivCal_AhuzBtzKodemGetText(TField &sender, QString &text, bool)
{
    if (sender.IsNull())
        text.clear();
    else if (sender.AsFloat() == 99999)
        text = QStringLiteral("*"); // reported against a zero or missing basis quantity
    else
        text = sender.FormatValue(sender.Value(), sender.DisplayFormat);
}

void TDM::Tb_DivSpBeforeOpen(TDataSet &)
{
    BuildDivSpSql();
}

// ---------------------------------------------------------------- the views

namespace {

// The space selections of the window (kind, model, space); a null code means
// all.
void addSpaceSelections(const TDM &dm, QString &condition, QString *detail)
{
    // A closed, empty or null selection gives an empty string, which the tests below take as no
    // restriction.
    const auto selected = [](TDataSet *ds, const char *field) -> QString {
        const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QLatin1String(field)) : nullptr;
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    const QString sug = selected(dm.Tb_SugSpWA, "Sug");
    const QString degem = selected(dm.Tb_DegemSpWA, "Degem");
    const QString sp = selected(dm.Tb_SpWA, "Sp");
    QStringList parts;
    // Kind and model pass through toInt, so only a number enters the SQL text. The space code is
    // text and is quoted instead.
    if (!sug.isEmpty())
        parts << QStringLiteral("c.Sug=") + QString::number(sug.toInt());
    if (!degem.isEmpty())
        parts << QStringLiteral("c.Degem=") + QString::number(degem.toInt());
    // When IsMerubaSpSelected answers true, the single space no longer narrows the view, but the
    // kind and model restrictions still apply.
    if (!sp.isEmpty() && !dm.Projects->IsMerubaSpSelected())
        parts << QStringLiteral("k.Sp=") + SqlQuoted(sp);
    // Each part goes to two places: into the item condition through AddCondition, and onto detail
    // with a leading AND, because that text is appended to a finished WHERE. Kind 2 and model 5
    // give " AND c.Sug=2 AND c.Degem=5".
    for (const QString &p : parts) {
        TDM::AddCondition(condition, p);
        if (detail)
            *detail += QStringLiteral(" AND ") + p;
    }
}

} // namespace

// Builds and opens the item view, and for a space contract its lines as a detail view. The text is
// put together from shared pieces, then parameters, sort position and read-only flags are set
// before the open. A space contract sums its spaces in an inner query; another contract reads one
// report row per item. An unchanged request only restores the position, so it does not pick up new
// data while Tb_Div stays open.
void TDM::OpenDiv()
{
    const QString pr = currentPr(), tpr = currentTpr();
    const int b = m_ui.ReportBillNumber();
    // With last at 4, bill 3 shows contract version 3, while bill 5 shows version 0, the live
    // contract.
    const int last = LastBillNum();
    const bool bySpace = IsSpaceContract(0);
    const bool ofControl = m_ui.ReportPercentOfControlQuantity();

    // The condition; the version is bound, and remembered with the bill.
    const int version = b > last ? 0 : b;
    QString c;
    AddCondition(c, QStringLiteral("a.Pr=:Pr"));
    AddCondition(c, QStringLiteral("a.Tpr=:Tpr"));
    AddCondition(c, QStringLiteral("a.Num=:Ver"));
    LevelsFilter(c);
    QString detailSpaces;
    // These restrictions narrow the sums as well as the list: with one space chosen, an item shows
    // only that space's quantities, and an item without it drops out.
    if (bySpace)
        addSpaceSelections(*this, c, &detailSpaces);
    // Quoting and separators keep neighbouring codes apart, so '1'|'23' differs from '12'|'3'. The
    // letter for the percent basis is needed because that choice changes the query text without
    // changing the condition.
    const QString key = SqlQuoted(pr) + QLatin1Char('|') + SqlQuoted(tpr) + QLatin1Char('|')
                        + QString::number(version) + QLatin1Char('|') + (ofControl ? QLatin1Char('M') : QLatin1Char('K'))
                        + QLatin1Char('|') + c;
    // The bill is compared apart from the key because bills beyond the last one share version 0.
    // With last at 4, bills 5 and 6 have equal keys but need different :B and :PrevNum values.
    if (key == LastDivCondition && b == LastDivBill && Tb_Div->Active()) {
        RestoreItemPosition(*Tb_Div);
        return;
    }

    // The lines are closed before the items they depend on. They are opened again only for a space
    // contract, so they stay closed for the others.
    Tb_DivDet->Close();
    Tb_Div->Close();
    Tb_Div->SQL.Clear();

    // The basis of the two percent columns. With the control quantity chosen, a missing KamM falls
    // back to Kam. A reported 60 on a basis of 80 gives 75; a zero or null basis gives the 99999
    // marker, unless the reported quantity is itself 0, which gives 0.
    const QString q = bySpace ? (ofControl ? QStringLiteral("COALESCE(k.KamM,k.Kam)") : QStringLiteral("k.Kam"))
                              : (ofControl ? QStringLiteral("COALESCE(a.KamM,a.Kam)") : QStringLiteral("a.Kam"));
    const QString langCode = QString::number(LangCode());
    const QString amountNow = SqlAmount(kCurrentOrPrevious, QStringLiteral("a.prc"));
    // The earlier report is priced from the previous version (a2 with h2), not at today's price.
    // AlutBtzThisMon therefore holds price changes too: leaving discounts aside, 10 units at 100
    // followed by 12 at 110 give 1320-1000 = 320.
    const QString amountPrev =
        SqlAmount(QStringLiteral(" b2.Kam*COALESCE(b2.BtzHelki,100) /100"), QStringLiteral("a2.prc"), QStringLiteral("h2"));
    const QString priceNow = SqlPriceAfterDiscount(QStringLiteral("a.prc"));
    const QString pricePrev = SqlPriceAfterDiscount(QStringLiteral("a2.prc"), QStringLiteral("h2"));
    // Both views open with this text. The space view later cuts it off its first line by length,
    // so it must remain the exact beginning of that line.
    const QString head = QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,s.Teur as LookSug,a.Sa as Sa,a.Teur as Teur,"
                                        "a.Ym as Ym,d.Teur as LookYm,a.Prc as Prc,a.Sug as Sug,a.Mash as Mash,"
                                        "a.MashFac as MashFac,")
                         + SqlLookMash() + QStringLiteral(",a.Rem as Rem");
    QStringList sql;
    if (bySpace) {
        // A row here is a sum over spaces with no single stored report behind it, so the entry
        // happens in the lines.
        m_ui.SetReportGridReadOnly(true);
        QString flags;
        // The inner query groups on the item's key alone, so each flag needs an aggregate although
        // it is equal on all of the item's rows.
        for (const char *flag : {"IsMeushar", "DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik"})
            flags += QLatin1Char(',') + SqlMaxBit(QStringLiteral("a.") + QLatin1String(flag)) + QStringLiteral(" as ")
                     + QLatin1String(flag);
        // A space without a report for this bill counts with its previous quantity. Otherwise the
        // item's total would fall whenever only some of its spaces had been reported.
        const QString nowQty = QStringLiteral("COALESCE(b3.Kam,b2.Kam)");
        // The item's percent is the average of its spaces weighted by quantity: 100 at 50 percent
        // and 300 at 100 percent give (50+300)/400*100 = 87.5. A zero total gives null instead of
        // a division by zero, and exactly 100 is shown as null. ThisMon adds up only the spaces
        // that have a report of this bill, each as its weighted quantity less the previous
        // weighted one.
        sql << head + flags
                   + QStringLiteral(",SUM(k.Kam) as Kam,SUM(COALESCE(k.KamM,k.Kam)) as KamM,"
                                    "CAST(Null as smallint) as KamM_IsSofi,SUM(")
                   + SqlAmount(QStringLiteral("k.Kam"), QStringLiteral("a.prc"))
                   + QStringLiteral("*CAST(a.DoSikum as int)) as Shk,MAX(") + SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(") as AhuzHan,MAX(a.Div_First) as Div_First,MAX(a.Div_Last) as Div_Last,"
                                    "MAX(a.Div_Other) as Div_Other")
            << QStringLiteral("      ,SUM(b2.Kam) as MiztaberKodem,SUM(") + nowQty + QStringLiteral(") as MiztaberNohehi")
            << QStringLiteral("      ,CASE WHEN SUM(b2.Kam)=0 THEN Null WHEN SUM(") + weighted(QStringLiteral("b2"))
                   + QStringLiteral(")/SUM(b2.Kam)*100=100 THEN Null ELSE SUM(") + weighted(QStringLiteral("b2"))
                   + QStringLiteral(")/SUM(b2.Kam)*100 END as BtzHelkiKodem")
            << QStringLiteral("      ,CASE WHEN SUM(") + nowQty + QStringLiteral(")=0 THEN Null WHEN SUM(")
                   + kCurrentOrPrevious + QStringLiteral(")/SUM(") + nowQty + QStringLiteral(")*100=100 THEN Null ELSE SUM(")
                   + kCurrentOrPrevious + QStringLiteral(")/SUM(") + nowQty + QStringLiteral(")*100 END as BtzHelkiNohehi")
            << QStringLiteral("      ,SUM(CASE WHEN b3.Kam Is Null THEN Null ELSE ") + weighted(QStringLiteral("b3"))
                   + QStringLiteral("-COALESCE(b2.Kam,0)*COALESCE(b2.BtzHelki,100)/100 END) as ThisMon")
            << QStringLiteral("      ,CASE WHEN SUM(b2.Kam)=0 THEN 0 WHEN COALESCE(SUM(") + q
                   + QStringLiteral("),0)=0 THEN 99999 ELSE SUM(b2.Kam)/SUM(") + q + QStringLiteral(")*100 END as AhuzKodem")
            << QStringLiteral("      ,CASE WHEN SUM(") + nowQty + QStringLiteral(")=0 THEN 0 WHEN COALESCE(SUM(") + q
                   + QStringLiteral("),0)=0 THEN 99999 ELSE SUM(") + nowQty + QStringLiteral(")/SUM(") + q
                   + QStringLiteral(")*100 END as AhuzNohehi")
            << QStringLiteral("      ,:B as Num")
            << QStringLiteral("      ,SUM(") + amountNow + QStringLiteral(") as AlutBtz")
            << QStringLiteral("      ,COALESCE(SUM(") + amountNow + QStringLiteral("),0)")
            << QStringLiteral("      -COALESCE(SUM(") + amountPrev + QStringLiteral("),0) as AlutBtzThisMon")
            << QStringLiteral("      ,COALESCE(MAX(") + priceNow + QStringLiteral("),0) as PrcWithHan")
            << QStringLiteral("      ,COALESCE(MAX(") + pricePrev
                   + QStringLiteral("),0) as PrevPrcWithHan,MAX(a.TprLeHiyuv) as TprLeHiyuv,MAX(")
                   + SqlContractCaption() + QStringLiteral(") as TeurTprLeHiyuv")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")
            // The item's spaces with the reports in force up to the bill,
            // read per item: the bill's own (b3) when the newest is of the
            // bill, and the one in force before it (b2).
            << SpacesWithReportsJoin(QStringLiteral("k"), QStringLiteral("a.Num"),
                                     {QStringLiteral("ctDivSp"), QStringLiteral("b3n"), QStringLiteral("a.Pr"),
                                      QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QString(), QStringLiteral("<=:B")},
                                     QStringLiteral("b2"))
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  tkzSp c") << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)")
            << QStringLiteral("LEFT OUTER JOIN LATERAL")
            << QStringLiteral("   (SELECT CASE WHEN b3n.Num=:B THEN b3n.Kam END AS Kam,CASE WHEN b3n.Num=:B THEN "
                              "b3n.BtzHelki END AS BtzHelki) b3")
            << QStringLiteral("ON (TRUE)");
        // The sums over the item's spaces come from an inner part grouped on
        // the item's key alone (x); the item's own columns and lookups are
        // read once per item beside them instead of riding on every space
        // row into a grouping by all of them. The values are the same: every
        // item of the grouping has one row per space, and its own columns,
        // prices and captions are equal on all of them.
        QStringList inner = sql;
        // The head gives way to the bare key. What remains of the line starts with the comma
        // before the first flag, so the select list still joins up.
        inner[0] = QStringLiteral("  (SELECT a.Pr,a.Tpr,a.Num,a.Sa") + inner[0].mid(head.size());
        // The outer query supplies the bill as Num. Left inside, it would be a second column
        // called Num beside the version from a.Num, and the join on x.Num would be ambiguous.
        inner.removeAll(QStringLiteral("      ,:B as Num"));
        // The price lookups of the item and of its previous version follow
        // them directly, so that they are joined once per item and not on
        // each of its space rows.
        QStringList lookups;
        AddDiscountJoins(lookups, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        AddDiscountJoins(lookups, QStringLiteral("a2"), QStringLiteral("h2"), TLevelCodes::StoredInItem);
        // The line is found by its whole text, so this string must equal the one added above,
        // character for character. When it is not found, indexOf gives -1 and the sum is 0, which
        // the assertion catches in debug builds.
        const int afterPrevious =
            int(inner.indexOf(QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)"))) + 1;
        Q_ASSERT(afterPrevious > 0);
        // Adding i keeps the joins in the order they were built; inserting each at the same index
        // would reverse their lines and break the SQL.
        for (int i = 0; i < lookups.size(); ++i)
            inner.insert(afterPrevious + i, lookups[i]);
        // The condition belongs inside, where the aliases k and c exist and where spaces are
        // dropped before they are summed.
        inner << QStringLiteral("WHERE ") + c << QStringLiteral("GROUP BY a.Pr,a.Tpr,a.Num,a.Sa) x");
        // Passes columns of x on under their own names, each with a leading comma so that the text
        // can follow the head. A column added to the inner query reaches the dataset only when its
        // name is listed below as well.
        const auto columns = [](std::initializer_list<const char *> names) {
            QString text;
            for (const char *n : names)
                text += QStringLiteral(",x.%1 as %1").arg(QLatin1String(n));
            return text;
        };
        sql = QStringList{head
                              + columns({"IsMeushar", "DoSikum", "DoHit", "DoHan", "DoEikavon", "DoHaf", "DoMik", "Kam",
                                         "KamM", "KamM_IsSofi", "Shk", "AhuzHan", "Div_First", "Div_Last", "Div_Other",
                                         "MiztaberKodem", "MiztaberNohehi", "BtzHelkiKodem", "BtzHelkiNohehi",
                                         "ThisMon", "AhuzKodem", "AhuzNohehi"}),
                          QStringLiteral("      ,:B as Num"),
                          QStringLiteral("      ")
                              + columns({"AlutBtz", "AlutBtzThisMon", "PrcWithHan", "PrevPrcWithHan", "TprLeHiyuv",
                                         "TeurTprLeHiyuv"}),
                          QStringLiteral("FROM"), QStringLiteral("   ctKK a"), QStringLiteral("INNER JOIN")}
              + inner;
        // The full key matches one item row to one row of sums. The inner join also removes items
        // for which the condition left no space.
        sql << QStringLiteral("ON (a.Pr=x.Pr AND a.Tpr=x.Tpr AND a.Num=x.Num AND a.Sa=x.Sa)");
    } else {
        // Here a row is one item with its own report, so the user can edit it directly.
        m_ui.SetReportGridReadOnly(false);
        // Unlike the space view, MiztaberNohehi stays null when the bill has no report of its own,
        // and Tb_DivAfterEdit relies on that to take over the previous one. ThisMon compares
        // weighted quantities and may be negative: 60 at 50 percent after 40 at 100 percent gives
        // 30-40 = -10. The amount still falls back to the previous report, so an item not reported
        // this time keeps its earlier cost.
        sql << head
                   + QStringLiteral(",a.IsMeushar as IsMeushar,a.DoSikum as DoSikum,a.DoHit as DoHit,a.DoHan as DoHan,"
                                    "a.DoEikavon as DoEikavon,a.DoHaf as DoHaf,a.DoMik as DoMik,a.Kam as Kam,"
                                    "COALESCE(a.KamM,a.Kam) as KamM,a.KamM_IsSofi as KamM_IsSofi,")
                   + SqlAmount(QStringLiteral("a.Kam"), QStringLiteral("a.prc")) + QStringLiteral("*CAST(a.DoSikum as int) as Shk,")
                   + SqlDiscountPct(QStringLiteral("a"))
                   + QStringLiteral(" as AhuzHan,a.Div_First as Div_First,a.Div_Last as Div_Last,a.Div_Other as Div_Other")
            << QStringLiteral("      ,b2.Kam as MiztaberKodem,CASE WHEN b2.BtzHelki=100 THEN Null ELSE b2.BtzHelki END "
                              "as BtzHelkiKodem")
            << QStringLiteral("      ,b3.Kam as MiztaberNohehi,CASE WHEN b3.BtzHelki=100 THEN Null ELSE b3.BtzHelki END "
                              "as BtzHelkiNohehi")
            << QStringLiteral("      ,CASE WHEN b3.Kam Is Null THEN Null ELSE ") + weighted(QStringLiteral("b3"))
                   + QStringLiteral("-(COALESCE(b2.Kam,0)*COALESCE(b2.BtzHelki,100)/100) END as ThisMon")
            << QStringLiteral("      ,CASE WHEN  b2.Kam=0 THEN 0 WHEN COALESCE(") + q
                   + QStringLiteral(",0)=0 THEN 99999 ELSE b2.Kam/") + q + QStringLiteral("*100 END as AhuzKodem")
            << QStringLiteral("      ,CASE WHEN b3.Kam=0 THEN 0 WHEN b3.Kam Is Null THEN Null WHEN COALESCE(") + q
                   + QStringLiteral(",0)=0 THEN 99999 ELSE b3.Kam/") + q + QStringLiteral("*100 END as AhuzNohehi")
            << QStringLiteral("      ,:B as Num") << QStringLiteral("      ,") + amountNow + QStringLiteral(" as AlutBtz")
            << QStringLiteral("      ,COALESCE(") + amountNow + QStringLiteral(",0)")
            << QStringLiteral("      -COALESCE(") + amountPrev + QStringLiteral(",0) as AlutBtzThisMon")
            << QStringLiteral("      ,COALESCE(") + priceNow + QStringLiteral(",0) as PrcWithHan")
            << QStringLiteral("      ,COALESCE(") + pricePrev
                   + QStringLiteral(",0) as PrevPrcWithHan,a.TprLeHiyuv as TprLeHiyuv,") + SqlContractCaption()
                   + QStringLiteral(" as TeurTprLeHiyuv")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")
            << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                 {QStringLiteral("ctDiv"), QStringLiteral("b2"), QStringLiteral("a.Pr"),
                                  QStringLiteral("a.Tpr"), QStringLiteral("a.Sa"), QString(), QStringLiteral("<:B")})
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   (SELECT * FROM ctDiv WHERE Pr=:Pr AND Tpr=:Tpr) b3")
            << QStringLiteral("ON (a.Pr=b3.Pr AND a.Tpr=b3.Tpr AND a.Sa=b3.Sa AND b3.Num=:B)");
    }
    // These lookups serve both views, since both have the item under the alias a at this point.
    // The language is tested in the ON part: in the WHERE it would drop items whose kind has no
    // text in that language.
    sql << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  YmMasad d") << QStringLiteral("ON (a.Ym=d.Ym)")
        << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  ctSugSa s")
        << QStringLiteral("ON (a.Sug=s.Sug AND s.LengCode=") + langCode + QLatin1Char(')')
        << QStringLiteral("LEFT OUTER JOIN");
    // The text so far ends in an open LEFT OUTER JOIN, which this call has to complete, so nothing
    // may come between them.
    AddMashJoin(sql);
    if (bySpace) {
        // The levels and spaces were already filtered inside x, and c may name k or c, which are
        // not visible out here. Only the contract and the version are repeated.
        sql << QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Ver");
    } else {
        // With one row per item there is nothing to gain from joining the discounts earlier. For a
        // space contract they are already inside x.
        AddDiscountJoins(sql, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        AddDiscountJoins(sql, QStringLiteral("a2"), QStringLiteral("h2"), TLevelCodes::StoredInItem);
        sql << QStringLiteral("WHERE ") + c;
    }
    // An empty last line is the place kept for the ordering.
    sql << QString();

    // The previous bill's version supplies the previous price; beyond the
    // next bill, the live contract.
    const int prevNum = b > last + 1 ? 0 : b - 1;
    Tb_Div->SQL.Assign(sql);
    // The zero-based index of that empty line. Text added to the query later must go before it.
    Tb_Div->OrederByLineNum = int(sql.size()) - 1;
    Tb_Div->SetTableNameForOrderBy(QStringLiteral("-1"));
    Tb_Div->SetIndexFieldNames(QStringLiteral("Sa"));
    Tb_Div->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    Tb_Div->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    Tb_Div->ParamByName(QStringLiteral("Ver")).SetAsInteger(version);
    Tb_Div->ParamByName(QStringLiteral("B")).SetAsInteger(b);
    // With last at 4, bill 5 compares with the prices of version 4, and bill 6 with those of
    // version 0.
    Tb_Div->ParamByName(QStringLiteral("PrevNum")).SetAsInteger(prevNum);
    // Stored before the open. If the open fails, Tb_Div is not active, so the shortcut at the top
    // does not mistake the failed request for a finished one.
    LastDivCondition = key;
    LastDivBill = b;
    DivFilter = c;
    static const QStringList writable{QStringLiteral("MiztaberNohehi"), QStringLiteral("ThisMon"),
                                      QStringLiteral("AhuzNohehi"), QStringLiteral("BtzHelkiNohehi")};
    // Only the four report columns accept input; the rest come from the contract or are computed.
    // This also lifts the lock that Tb_DivAfterEdit may have left on AhuzNohehi.
    for (int i = 0; i < Tb_Div->FieldCount(); ++i)
        Tb_Div->Fields(i).ReadOnly = !writable.contains(Tb_Div->Fields(i).FieldName(), Qt::CaseInsensitive);
    if (bySpace) {
        // Each item reads its own space and report rows, under its own key.
        // In a database of many contracts the planner would cache those
        // reads by item (a cache that never hits: no two items share a key)
        // and share the items with a parallel worker; both cost more than
        // they save, so the read goes without them.
        const TPlanSettings plan(RequireConnection(DB),
                                 {{QStringLiteral("max_parallel_workers_per_gather"), QStringLiteral("0")},
                                  {QStringLiteral("enable_memoize"), QStringLiteral("off")}});
        Tb_Div->Open();
    } else {
        Tb_Div->Open();
    }

    if (bySpace) {
        // The lines always list the live per-space quantities, whatever bill
        // is shown.
        const QString qd = ofControl ? QStringLiteral("COALESCE(k.KamM,k.Kam)") : QStringLiteral("k.Kam");
        QStringList det;
        // Each line shows only the bill's own report, so MiztaberNohehi can be null here while the
        // item above shows the previous quantity. The amount does fall back to the previous
        // report. tkzSp is joined twice: as c for the space selections, which name that alias, and
        // as sp for the caption.
        det << QStringLiteral("SELECT a.Pr as Pr,a.Tpr as Tpr,k.Sa as Sa,k.Sp as Sp,k.Kam as Kam,k.KamM as KamM,"
                              "a.Prc as Prc")
            << QStringLiteral("      ,sp.Teur as TeurSp")
            << QStringLiteral("      ,b2.Kam as MiztaberKodem,CASE WHEN b2.BtzHelki=100 THEN Null ELSE b2.BtzHelki END "
                              "as BtzHelkiKodem")
            << QStringLiteral("      ,b3.Kam as MiztaberNohehi,CASE WHEN b3.BtzHelki=100 THEN Null ELSE b3.BtzHelki END "
                              "as BtzHelkiNohehi")
            << QStringLiteral("      ,CASE WHEN b3.Kam Is Null THEN Null ELSE ") + weighted(QStringLiteral("b3"))
                   + QStringLiteral("-COALESCE(b2.Kam,0)*COALESCE(b2.BtzHelki,100)/100 END as ThisMon")
            << QStringLiteral("      ,CASE WHEN  b2.Kam=0 THEN 0 WHEN COALESCE(") + qd
                   + QStringLiteral(",0)=0 THEN 99999 ELSE b2.Kam/") + qd + QStringLiteral("*100 END as AhuzKodem")
            << QStringLiteral("      ,CASE WHEN b3.Kam=0 THEN 0 WHEN b3.Kam Is Null THEN Null WHEN COALESCE(") + qd
                   + QStringLiteral(",0)=0 THEN 99999 ELSE b3.Kam/") + qd + QStringLiteral("*100 END as AhuzNohehi")
            << QStringLiteral("      ,:B as Num") << QStringLiteral("      ,") + amountNow + QStringLiteral(" as AlutBtz")
            << QStringLiteral("      ,COALESCE(") + amountNow + QStringLiteral(",0)")
            << QStringLiteral("      -COALESCE(") + amountPrev + QStringLiteral(",0) as AlutBtzThisMon")
            << QStringLiteral("      ,COALESCE(") + priceNow + QStringLiteral(",0) as PrcWithHan")
            << QStringLiteral("      ,COALESCE(") + pricePrev + QStringLiteral(",0) as PrevPrcWithHan")
            << QStringLiteral("FROM") << QStringLiteral("   ctKK a") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("   ctKK a2")
            << QStringLiteral("ON (a.Pr=a2.Pr AND a.Tpr=a2.Tpr AND a.Sa=a2.Sa AND a2.Num= :PrevNum)")
            << QStringLiteral("INNER JOIN") << QStringLiteral("   ctKam k")
            << QStringLiteral("ON (k.Pr=a.Pr AND k.Tpr=a.Tpr AND k.Sa=a.Sa)") << QStringLiteral("LEFT OUTER JOIN")
            << QStringLiteral("  tkzSp c") << QStringLiteral("ON (c.Pr=k.Pr AND c.Sp=k.Sp)")
            << ReportInForceJoin(QStringLiteral("LEFT OUTER JOIN"),
                                 {QStringLiteral("ctDivSp"), QStringLiteral("b2"), QStringLiteral("k.Pr"),
                                  QStringLiteral("k.Tpr"), QStringLiteral("k.Sa"), QStringLiteral("k.Sp"),
                                  QStringLiteral("<:B")})
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   ctDivSp b3")
            << QStringLiteral("ON (k.Pr=b3.Pr AND k.Tpr=b3.Tpr AND k.Sa=b3.Sa AND k.Sp=b3.Sp AND b3.Num=:B)")
            << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   tkzSp sp") << QStringLiteral("ON (k.Pr=sp.Pr AND k.Sp=sp.Sp)");
        AddDiscountJoins(det, QStringLiteral("a"), QStringLiteral("h"), TLevelCodes::StoredInItem);
        AddDiscountJoins(det, QStringLiteral("a2"), QStringLiteral("h2"), TLevelCodes::StoredInItem);
        // The item's key is left as parameters because it changes with the current item. The
        // selections follow directly, each with its own AND, and the empty line is again the place
        // for the ordering.
        det << QStringLiteral("WHERE k.Pr=:Pr AND k.Tpr=:Tpr AND k.Sa=:Sa AND a.Num=0 AND k.Num=0") + detailSpaces
            << QString();
        Tb_DivDet->SQL.Assign(det);
        Tb_DivDet->OrederByLineNum = int(det.size()) - 1;
        Tb_DivDet->SetTableNameForOrderBy(QStringLiteral("-1"));
        Tb_DivDet->SetIndexFieldNames(QStringLiteral("Pr;Tpr;Sa;Sp"));
        // Only the bill and the previous version are bound by hand. Pr, Tpr and Sa come from the
        // current item through the master source set below, so the lines follow the user from item
        // to item.
        Tb_DivDet->ParamByName(QStringLiteral("B")).SetAsInteger(b);
        Tb_DivDet->ParamByName(QStringLiteral("PrevNum")).SetAsInteger(prevNum);
        Tb_DivDet->SetMasterSource(Ds_Div);
        // These describe the space or come from earlier reports, so they are closed to input,
        // while the columns of the current report are left as they are.
        for (const char *name : {"Sp", "TeurSp", "Prc", "Kam", "MiztaberKodem", "AhuzKodem", "AlutBtz"}) {
            if (TField *f = Tb_DivDet->FindField(QLatin1String(name)))
                f->ReadOnly = true;
        }
        // Opened after Tb_Div, which has to supply the item's key.
        Tb_DivDet->Open();
    }
    // Done last, when the lines are already attached and can follow the item that is found again.
    RestoreItemPosition(*Tb_Div);
}

// ---------------------------------------------------------------- automatic reports

void TDM::AutoDiv(int lastBill, bool finalBill, bool singleBill)
{
    const QString pr = currentPr(), tpr = currentTpr();
    const bool bySpace = IsSpaceContract(0);
    // The steps are the same for both kinds of contract; only the table and the additional Sp
    // column differ.
    const QString table = bySpace ? QStringLiteral("ctDivSp") : QStringLiteral("ctDiv");
    const QString sp = bySpace ? QStringLiteral(",Sp") : QString();
    // Matches the contract, the item and, where needed, the space. The bill number is left out
    // because each statement relates it differently.
    const auto on = [&](const QString &x, const QString &y) -> QString {
        return x + QStringLiteral(".Pr=") + y + QStringLiteral(".Pr AND ") + x + QStringLiteral(".Tpr=") + y
               + QStringLiteral(".Tpr AND ") + x + QStringLiteral(".Sa=") + y + QStringLiteral(".Sa")
               + (bySpace ? QStringLiteral(" AND ") + x + QStringLiteral(".Sp=") + y + QStringLiteral(".Sp") : QString());
    };
    const auto exec = [&](const QStringList &lines, const QList<QPair<QString, int>> &numbers) {
        auto q = NewSpeedQuery(DB);
        q->SQL = lines;
        const QString all = lines.join(QLatin1Char('\n'));
        if (all.contains(QLatin1String(":Pr")))
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        if (all.contains(QLatin1String(":Tpr")))
            q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        for (const auto &n : numbers)
            q->ParamByName(n.first).SetAsInteger(n.second);
        q->ExecSQL();
    };

    // One transaction: a reader sees the old series or the new one, never a
    // half-written one; two writers of one contract take turns.
    DbTransaction transaction(RequireConnection(DB));
    {
        // PostgreSQL holds this lock until the transaction ends, so there is no unlock call. It is
        // taken before the last bill and the reports are read, so a second writer starts from what
        // the first one left. The key names the contract; two contracts whose hashes happen to be
        // equal would only wait for each other.
        auto lock = NewSpeedQuery(DB);
        lock->SQL << QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:Key)) AS Result");
        lock->ParamByName(QStringLiteral("Key")).SetAsString(QStringLiteral("AutoDiv|") + pr + QLatin1Char('|') + tpr);
        lock->Open();
    }
    // The last bill that stays as it is. For a single bill 5, n is 4 and only bill 5 is written;
    // otherwise, with the last bill at 3 and lastBill at 5, bills 4 and 5 are written. When n is
    // not below lastBill, no new quantity is produced.
    const int n = singleBill ? lastBill - 1 : LastBillNum();
    // Holds one starting row per item or space at Num=n, and then one more for each bill produced.
    CreateTempTable(DB, QStringLiteral("TmpAutoDiv"),
                    QStringLiteral("Pr varchar(10),Tpr varchar(10),Num int,Sa varchar(15)")
                        + (bySpace ? QStringLiteral(",Sp varchar(10)") : QString()) + QStringLiteral(",Kam float"),
                    QStringLiteral("Pr,Tpr,Num,Sa") + sp);
    // The starting rows come from the live contract at Num=0, with Kam still null. An item with
    // three spaces gives three rows, and each space then runs its own series.
    if (bySpace)
        exec({QStringLiteral("INSERT INTO TmpAutoDiv (Pr,Tpr,Num,Sa,Sp)"),
              QStringLiteral("SELECT a.Pr,a.Tpr,:Num,a.Sa,b.Sp FROM ctKK a INNER JOIN ctKam b ON (a.Pr=b.Pr AND "
                             "a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa) WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=0 "
                             "AND (a.Div_First Is Not Null OR a.Div_Last Is Not Null OR a.Div_Other Is Not Null)")},
             {{QStringLiteral("Num"), n}});
    else
        exec({QStringLiteral("INSERT INTO TmpAutoDiv (Pr,Tpr,Num,Sa)"),
              QStringLiteral("SELECT Pr,Tpr,:Num,Sa FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0 AND (Div_First Is "
                             "Not Null OR Div_Last Is Not Null OR Div_Other Is Not Null)")},
             {{QStringLiteral("Num"), n}});
    // Without automatic items there is nothing to write: the steps below
    // would only read every report of the contract.
    if (SelectInteger(DB, QStringLiteral("SELECT COUNT(*) AS Result FROM TmpAutoDiv")) == 0) {
        // Ends the transaction, which also releases the lock for a waiting writer.
        transaction.commit();
        return;
    }
    // PostgreSQL does not analyze temporary tables by itself; without this the planner would guess
    // the row count for the statements below.
    ExecSql(DB, QStringLiteral("ANALYZE TmpAutoDiv"));
    // The last reported cumulative quantity up to bill n (null when none):
    // the report in force, read through the report key's index.
    exec({QStringLiteral("UPDATE TmpAutoDiv SET Kam=(SELECT r.Kam FROM ") + table + QStringLiteral(" r"),
          QStringLiteral("WHERE ") + on(QStringLiteral("r"), QStringLiteral("TmpAutoDiv"))
              + QStringLiteral(" AND r.Num<=:Num ORDER BY r.Num DESC LIMIT 1)")},
         {{QStringLiteral("Num"), n}});
    // Each bill continues from the one before: Div_First first, then
    // Div_Other more each time, stopping at Div_Last; the final bill takes
    // Div_Last.
    for (int bill = n + 1; bill <= lastBill; ++bill) {
        // Reads the rows of the bill before and adds those of this one, so the bills have to be
        // produced in ascending order. With Div_First 10, Div_Other 30, Div_Last 100 and no
        // earlier report, the quantities are 10, 40, 70, 100 and then stay at 100.
        QStringList ins{QStringLiteral("INSERT INTO TmpAutoDiv (Pr,Tpr,Num,Sa") + sp + QStringLiteral(",Kam)"),
                        QStringLiteral("SELECT a.Pr,a.Tpr,:Bill,a.Sa") + (bySpace ? QStringLiteral(",a.Sp") : QString()),
                        QStringLiteral("   ,CASE ")};
        // CASE takes the first branch that holds, so on the final bill this one must come before
        // the others. An item without Div_Last makes its usual step even then.
        if (bill == lastBill && finalBill)
            ins << QStringLiteral("    WHEN (b.Div_Last Is Not Null) THEN b.Div_Last");
        // Falling and rising series are stopped separately: 100 with steps of -40 towards 0 gives
        // 100, 60, 20 and then 0, not -20. With no earlier quantity both comparisons are null and
        // do not hold, so Div_First is taken. An earlier report of 25 with steps of 30 goes on to
        // 55 and ignores Div_First.
        ins << QStringLiteral("    WHEN (b.Div_First>b.Div_Last) AND (b.Div_Other<0) AND (a.Kam+b.Div_Other<b.Div_Last) "
                              "THEN b.Div_Last")
            << QStringLiteral("    WHEN (COALESCE(b.Div_First,0)<b.Div_Last) AND (b.Div_Other>0) AND "
                              "(a.Kam+b.Div_Other>b.Div_Last) THEN b.Div_Last")
            << QStringLiteral("    WHEN (a.Kam Is Null) AND (b.Div_First Is Not Null) THEN b.Div_First")
            << QStringLiteral("    ELSE COALESCE(a.Kam,0)+COALESCE(b.Div_Other,0) END")
            << QStringLiteral("         as Kam FROM") << QStringLiteral("  TmpAutoDiv a") << QStringLiteral("INNER JOIN")
            << QStringLiteral("  ctKK b") << QStringLiteral("ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Sa=b.Sa)")
            << QStringLiteral("WHERE b.Num=0 AND a.Num=:Prev");
        exec(ins, {{QStringLiteral("Bill"), bill}, {QStringLiteral("Prev"), bill - 1}});
    }
    // Clears only the rows that are about to be written again: same item, same space where there
    // is one, same bill, and a bill after n. Without it the insert would add a second row for a
    // report that already exists.
    exec({QStringLiteral("DELETE FROM ") + table + QStringLiteral(" USING TmpAutoDiv t"),
          QStringLiteral("WHERE ") + on(table, QStringLiteral("t")) + QStringLiteral(" AND ") + table
              + QStringLiteral(".Num=t.Num"),
          QStringLiteral("   AND ") + table + QStringLiteral(".Num>:Num")},
         {{QStringLiteral("Num"), n}});
    // The starting rows at n are left out, since they only carry the earlier quantity. BtzHelki is
    // not among the columns written; where it is null, the views count the report at 100 percent.
    exec({QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Pr,Tpr,Num,Sa") + sp + QStringLiteral(",Kam)"),
          QStringLiteral("SELECT Pr,Tpr,Num,Sa") + sp + QStringLiteral(",Kam FROM TmpAutoDiv"),
          QStringLiteral("WHERE Num>:Num")},
         {{QStringLiteral("Num"), n}});
    // The deletion and the new rows become visible together, and the lock is released.
    transaction.commit();
}
